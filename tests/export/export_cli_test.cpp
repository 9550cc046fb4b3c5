// The export as the running program does it: gelmira-cli on a program folder.
#include "fixtures/cassette_photo.h"
#include "platform/files.h"
#include "platform/xls.h"
#include "support/home_folder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using test::readFile;
using test::testData;
using test::writeFile;

// A program folder with the XML template and a folder for the documents.
struct Station : test::HomeFolder {
    // Member initialisers run before the constructor body, so the config written there can name
    // this folder.
    fs::path valorigen = folder("valorigen");

    Station() {
        // The settings here end with CRLF.
        config(pictureFolders() + "Dest_Valorigen=" + valorigen.string() + "\r\n");
        fs::copy_file(testData("export/Base.txt"), home / "Base.txt");
    }
};

TEST(ExportCli, PositiveScreenDroppedInSourceIsExportedByOneTick) {
    Station station;
    station.dropTestData("export/UP_screen_pos.tra", "UP_screen_pos.tra");
    // The intake waits for a result's photographs: here they are.
    for (const char* name : {"11220003ABD0100.jpg", "11220004ASC0100.jpg"})
        fixtures::writePhoto(station.dir / "photos" / name, fixtures::plainPhoto(1632, 2818));
    // One tick takes the result once its photographs exist, and exports it.
    const test::CliResult tick = station.cli({"tick"});
    EXPECT_EQ(tick.exitCode, 0) << tick.err;

    // The document keeps the result file's name; Dest2 gets the result unchanged and Dest is left
    // empty.
    const std::string document = readFile(station.valorigen / "UP_screen_pos.tra");
    EXPECT_NE(document.find("<Patient PID=\"PAT2026-117\""), std::string::npos) << document;
    EXPECT_EQ(readFile(station.home / "Dest2" / "UP_screen_pos.tra"),
              readFile(testData("export/UP_screen_pos.tra")));
    EXPECT_TRUE(listFiles(station.home / "Dest", "*").empty());
}

TEST(ExportCli, ExportCommandRunsOnceAndReportsAMissingTemplate) {
    Station station;
    fs::create_directories(station.home / "Dest");
    fs::copy_file(testData("export/UP_screen_pos.tra"), station.home / "Dest" / "UP_2.tra");
    fs::remove(station.home / "Base.txt");
    // Without Base.txt the export command exits with code 2, names the template and leaves the
    // result in Dest.
    const test::CliResult refused = station.cli({"export"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("Base.txt"), std::string::npos) << refused.err;
    EXPECT_TRUE(fileExists(station.home / "Dest" / "UP_2.tra"));

    fs::copy_file(testData("export/Base.txt"), station.home / "Base.txt");
    // With the template back, the same file is exported and moved on to Dest2.
    const test::CliResult exported = station.cli({"export"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_TRUE(fileExists(station.valorigen / "UP_2.tra"));
    EXPECT_TRUE(fileExists(station.home / "Dest2" / "UP_2.tra"));
}

} // namespace
} // namespace gelmira
