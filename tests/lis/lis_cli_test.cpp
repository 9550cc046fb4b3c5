// The upload as the running program makes it: a result file in Source, one
// tick of gelmira-cli, the upload file in the LIS folder naming the pictures.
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

TEST(LisCli, OneTickFromSourceToTheUploadFile) {
    test::HomeFolder folder;
    const fs::path home = folder.home, images = folder.dir / "images", lis = folder.folder("lis");
    folder.config(folder.pictureFolders() + "InfoToLis=" + lis.string() +
                  "\r\nInfoToLisPrefix=GL\r\n");
    // The instrument's photographs of the three cassettes.
    for (const char* name : {"11220011XMD0100.jpg", "11220012XMD0100.jpg", "11220013XMD0100.jpg"})
        fixtures::writePhoto(folder.dir / "photos" / name);
    folder.dropTestData("lis/UP_crossmatch.tra", "UP_crossmatch.tra");

    const test::CliResult tick = folder.cli({"tick"});
    EXPECT_EQ(tick.exitCode, 0) << tick.err;

    const std::vector<fs::path> pictures = listFiles(images, "*.jpg");
    ASSERT_EQ(pictures.size(), 3u);
    const std::string tail = "|||||F||Automatic||20260312104500|AX21034";
    const std::vector<std::string> upload = readLines(lis / "GLS26031207_0.UPL");
    ASSERT_EQ(upload.size(), 7u);
    // The header, patient and order records as the interpretation read them.
    EXPECT_TRUE(upload[0].starts_with("H|\\^&|||Vision"));
    EXPECT_TRUE(upload[1].starts_with("P|1|PAT2026-204|||MARTIN^Louis"));
    EXPECT_TRUE(upload[2].starts_with("O|1|S26031207||XM^CROSSMATCH"));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(upload[3 + i], "R|" + std::to_string(i + 1) + "|IMXM" + std::to_string(i + 1) +
                                     "|" + pictures[i].filename().string() + tail);
    EXPECT_EQ(upload[6], "L||");

    const TextTable log = readXls(home / "Glims_log.xls");
    ASSERT_EQ(log.rowCount(), 4u);
    for (size_t r = 1; r < 4; ++r) {
        EXPECT_EQ(log.cell(r, 0), "S26031207");
        EXPECT_EQ(log.cell(r, 2), pictures[r - 1].filename().string());
        EXPECT_EQ(log.cell(r, 3), std::to_string(r));
    }
}

} // namespace
} // namespace gelmira
