// Names the station builds from result files and the names it is given: a
// whole tick with a result file whose name is not UTF-8 and a sample ID that
// holds a NUL and a tab.
#include "app_fixture.h"
#include "fixtures/cassette_photo.h"
#include "images/picture.h"
#include "platform/files.h"
#include "support/cli_process.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::vector<std::string> allNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(OddNames, Latin1FileNameAndControlCharactersInTheSampleId) {
    Home home;
    const fs::path images = home.dir / "images", photos = home.dir / "photos",
                   lis = home.dir / "lis";
    for (const fs::path& folder : {images, photos, lis})
        fs::create_directories(folder);
    home.config("Images_Source=" + photos.string() + "\nImageDest=" + images.string() +
                "\nInfoToLis=" + lis.string() + "\nInfoToLisPrefix=GL\n");
    const QByteArray jpeg = encodeJpeg(fixtures::rowCodedPhoto());
    writeFileAtomically(photos / "IMG001AB01.bmp",
                        std::string_view(jpeg.constData(), size_t(jpeg.size())));

    const std::string name = "UP\xe9t\xe9.tra"; // Latin-1, as an older share may name it
    const std::vector<std::string> lines = goodResult(std::string("S\0"
                                                                  "7\t1",
                                                                  5));
    home.result(name, lines);

    const CliResult r = runCli({"--home", q(home.home), "tick"});
    ASSERT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // The untouched copy keeps the exact name and bytes.
    EXPECT_FALSE(fs::exists(home.source / name));
    ASSERT_TRUE(fs::exists(home.home / "Dest" / name));
    EXPECT_EQ(readFile(home.home / "Dest" / name), joinLinesCrLf(lines));
    // Nothing anywhere was renamed with replacement characters.
    for (const std::string& file : allNames(home.dir.path()))
        EXPECT_EQ(file.find("\xef\xbf\xbd"), std::string::npos) << file;

    // The picture and the upload file have whole names inside their folders.
    std::vector<std::string> pictures;
    for (const fs::path& file : listFiles(images, "*.JPG"))
        pictures.push_back(file.filename().string());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].substr(0, 6), "S_7_1_") << pictures[0];
    const std::vector<fs::path> uploads = listFiles(lis, "*");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].filename(), "GLS_7_1_0.UPL");
}

} // namespace
} // namespace gelmira
