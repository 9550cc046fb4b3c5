// The export as the running program does it: gelmira-cli on a program folder.
#include "platform/files.h"
#include "platform/xls.h"
#include "support/test_support.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using test::readFile;
using test::testData;
using test::writeFile;

struct Station {
    test::TempDir dir;
    fs::path home = dir / "home";
    fs::path source = dir / "source";
    fs::path valorigen = dir / "valorigen";

    Station() {
        for (const char* folder : {"home", "source", "valorigen", "photos", "images", "qc"})
            fs::create_directories(dir / folder);
        writeFile(home / "config.ini", "[Main]\r\n"
                                       "Source=" +
                                           source.string() +
                                           "\r\n"
                                           "Images_Source=" +
                                           (dir / "photos").string() +
                                           "\r\n"
                                           "ImageDest=" +
                                           (dir / "images").string() +
                                           "\r\n"
                                           "QCDest=" +
                                           (dir / "qc").string() +
                                           "\r\n"
                                           "Dest_Valorigen=" +
                                           valorigen.string() + "\r\n");
        writeXls(home / "QC_Target.xls", TextTable{});
        fs::copy_file(testData("export/Base.txt"), home / "Base.txt");
    }

    // Runs gelmira-cli; returns its exit status, stderr in `errors`.
    int cli(const QStringList& arguments, std::string* errors = nullptr) {
        QProcess process;
        process.start(GELMIRA_CLI,
                      QStringList{"--home", QString::fromStdString(home.string())} + arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        if (errors)
            *errors = process.readAllStandardError().toStdString();
        return process.exitCode();
    }
};

TEST(ExportCli, PositiveScreenDroppedInSourceIsExportedByOneTick) {
    Station station;
    const fs::path dropped = station.source / "UP_screen_pos.tra";
    fs::copy_file(testData("export/UP_screen_pos.tra"), dropped);
    // The intake waits for a result's photographs: here they are.
    QImage photograph(1632, 2818, QImage::Format_RGB32);
    photograph.fill(Qt::white);
    for (const char* name : {"11220003ABD0100.jpg", "11220004ASC0100.jpg"})
        ASSERT_TRUE(
            photograph.save(QString::fromStdString((station.dir / "photos" / name).string())));

    std::string errors;
    EXPECT_EQ(station.cli({"tick"}, &errors), 0) << errors;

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
    std::string errors;
    EXPECT_EQ(station.cli({"export"}, &errors), 2);
    EXPECT_NE(errors.find("Base.txt"), std::string::npos) << errors;
    EXPECT_TRUE(fileExists(station.home / "Dest" / "UP_2.tra"));

    fs::copy_file(testData("export/Base.txt"), station.home / "Base.txt");
    EXPECT_EQ(station.cli({"export"}, &errors), 0) << errors;
    EXPECT_TRUE(fileExists(station.valorigen / "UP_2.tra"));
    EXPECT_TRUE(fileExists(station.home / "Dest2" / "UP_2.tra"));
}

} // namespace
} // namespace gelmira
