/*
 * Tests for picture names, sort letters, filing of composed cassette pictures, resizing and BMP
 * conversion. The Filing fixture builds a temporary program folder with home, photo, image, QC and
 * resized folders and writes one row-coded photograph. run() hands the fixture's cassette to
 * composeAndFilePicture with a fixed date, and its recordQc callback counts calls and notes
 * whether the QC picture was already on disk at that moment. Tests change settings or cassette
 * fields before run(), then check the returned paths, folder contents, image sizes, pixels and log
 * files. The resize tests call resizeFiledPictures directly on pictures written into ImageDest.
 */
#include "fixtures/cassette_photo.h"
#include "fixtures/sample_cassette.h"
#include "images/picture.h"
#include "images/picture_files.h"
#include "images/picture_run.h"
#include "platform/errors.h"
#include "support/fault_mounts.h"
#include "support/test_support.h"

#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Lists only regular files directly inside the folder, so a "to check" subfolder is not counted.
// Sorting makes the comparisons independent of directory order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload gives an empty range for a folder that does not exist, so a missing
    // folder reads as empty instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A white picture as an earlier run filed it.
QByteArray whitePicture(int width, int height) {
    // Stands in for a picture already sitting in ImageDest, so the resize tests have JPEG files to
    // move.
    return encodeJpeg(fixtures::plainPhoto(width, height, Qt::white));
}

QSize imageSize(const fs::path& file) {
    // Reads the size from the image header without decoding the pixels; an unreadable file gives
    // an invalid QSize, which fails the size checks.
    return QImageReader(QString::fromStdString(file.string())).size();
}

QColor pixelOf(const fs::path& file, int x, int y) {
    return QColor(QImage(QString::fromStdString(file.string())).pixel(x, y));
}

// JPEG compression shifts colours, so each channel may differ by up to the tolerance (24 by
// default); alpha is not compared.
bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A program folder with the configured folders of a single Vision analyser,
// and one photograph.
class Filing : public ::testing::Test {
protected:
    TempDir dir;
    Settings settings;
    // Passed by reference into every run's context, so a table a test fills in is seen by run().
    TextTable sortTable;
    // Kept across runs within one test; SortLetterGoesIntoPatientNamesOnly relies on the letter
    // carrying over to the next picture.
    std::string sortLetter;
    int recorded = 0;
    // One entry per recordQc call, true when the QC picture already existed, which proves the
    // picture is filed before it is recorded.
    std::vector<bool> pictureThereWhenRecorded;
    CurrentResult cassette = fixtures::patientCassette();

    void SetUp() override {
        settings.home = dir / "home";
        // "images/to check" is not created here; the runs that need it create it themselves.
        for (const char* folder : {"home", "home/log", "source", "photos", "images", "qc",
                                   "resized", "resized/to check"})
            fs::create_directories(dir / folder);
        settings.Images_Source = (dir / "photos").string();
        settings.ImageDest = (dir / "images").string();
        settings.QCDest = (dir / "qc").string();
        // The default cassette's photograph is this file; the tests that rename or replace it also
        // change KImage to match.
        fixtures::writePhoto(dir / "photos" / "cassette.jpg", fixtures::rowCodedPhoto());
    }

    std::vector<fs::path> run() {
        // Built afresh on each run. The false here keeps the colour logs off; ColourLogLines
        // passes true and gets color_log.txt lines.
        PictureRunContext ctx{settings, false, "UP0001.tra", sortTable, sortLetter};
        ctx.recordQc = [this] {
            ++recorded;
            pictureThereWhenRecorded.push_back(
                fs::exists(dir / "qc" / "VISION01" / qcPictureName(cassette)));
        };
        // The fixed date decides the per-day folder name, 2024-12-05.
        ctx.today = QDate(2024, 12, 5);
        return composeAndFilePicture(cassette, ctx);
    }
};

TEST(PictureNames, PictureNumberAndNames) {
    CurrentResult r = fixtures::patientCassette();
    EXPECT_EQ(pictureNumber(r), "123456");
    // The patient name is the sample ID, the sort letter, the test with "/" turned into "_", then
    // the number from the cassette, then the picture number.
    EXPECT_EQ(patientPictureName(r, "_A"), "2412345678_A_ABO_RH_50123456_123456.JPG");
    r.NomTest[3].clear();
    // Clearing well indexes 3 and 5 drops the digits 4 and 6, so "123456" becomes "1235": each
    // non-empty well name adds its 1-based position.
    r.NomTest[5].clear();
    EXPECT_EQ(pictureNumber(r), "1235");
    r.NomTest = WellTexts{};
    EXPECT_EQ(pictureNumber(r), "");
    // With no well names the picture number is empty, and the name ends in "_.JPG".
    EXPECT_EQ(patientPictureName(r, ""), "2412345678_ABO_RH_50123456_.JPG");
    // Names from the result file never reach another folder.
    r.OID = "../../etc";
    r.OREQ = "QC\\X";
    // Each ".", "/" and "\" is replaced by "_", so "../../etc" becomes "____etc" and the picture
    // stays in the QC folder.
    EXPECT_EQ(qcPictureName(r), "____etc_QC_X_50123456_.JPG");
    EXPECT_EQ(dayFolderName(QDate(2024, 3, 5)), "2024-03-05");
}

TEST(PictureNames, AutomaticValidation) {
    EXPECT_TRUE(validatedAutomatically("Automatique"));
    EXPECT_TRUE(validatedAutomatically("Automatic"));
    EXPECT_FALSE(validatedAutomatically("Martin"));
    EXPECT_FALSE(validatedAutomatically(""));
    // Only the exact word counts: a prefix or a change of case is not automatic validation.
    EXPECT_FALSE(validatedAutomatically("xAutomatique"));
    EXPECT_FALSE(validatedAutomatically("automatique"));
}

TEST(SortLetters, LookupCarryOverAndUnderscore) {
    TextTable table;
    // Row 0 is left empty because the lookup reads the sheet from row 1.
    table.appendRow({}); // the sheet starts in row 1
    table.appendRow({"AB", "ABO cards", "A"});
    table.appendRow({"CD", "Coombs", ""});
    table.appendRow({"EF", "two rows", "E"});
    table.appendRow({"EF", "lower row wins", "F"});
    table.appendRow({"GH", "ready", "_G"});

    std::string letter;
    // Before any match has been made the letter is a lone "_".
    lookupSortLetter("YES", table, "ZZ", letter);
    EXPECT_EQ(letter, "_") << "no match ever made";
    lookupSortLetter("YES", table, "AB", letter);
    EXPECT_EQ(letter, "_A");
    lookupSortLetter("YES", table, "ZZ", letter);
    EXPECT_EQ(letter, "_A") << "an unknown type keeps the previous letter";
    lookupSortLetter("YES", table, "CD", letter);
    EXPECT_EQ(letter, "_?") << "empty letter cell";
    // With two "EF" rows, the lower row's letter "F" is the one used.
    lookupSortLetter("YES", table, "EF", letter);
    EXPECT_EQ(letter, "_F");
    lookupSortLetter("YES", table, "GH", letter);
    EXPECT_EQ(letter, "_G") << "no second underscore";
    // The switch must be exactly "YES"; anything else clears the letter, even a previous one.
    lookupSortLetter("yes", table, "AB", letter);
    EXPECT_EQ(letter, "") << "sorting off";
    // Sorting switched on without a loaded table.
    std::string fresh;
    lookupSortLetter("YES", TextTable{}, "AB", fresh);
    EXPECT_EQ(fresh, "_");
}

TEST_F(Filing, PatientPictureFlat) {
    const auto files = run();
    const std::string name = "2412345678_ABO_RH_50123456_123456.JPG";
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], dir / "images" / name);
    // Every composed picture is 1632 by 2818; the pixel near the right edge is expected to stay
    // white.
    EXPECT_EQ(imageSize(files[0]), QSize(1632, 2818));
    EXPECT_TRUE(near(pixelOf(files[0], 1630, 100), Qt::white));
    EXPECT_EQ(namesIn(dir / "images" / "to check"), std::vector<std::string>{})
        << "validated automatically";
    EXPECT_TRUE(namesIn(dir / "qc").empty());
    EXPECT_TRUE(fs::is_directory(dir / "qc" / "VISION01"));
    EXPECT_TRUE(fs::is_directory(dir / "home" / "QC"));
    const std::string log = test::readFile(dir / "home" / "log.txt");
    // The log line keeps "ABO/RH" unchanged, starts with a space and ends in CRLF, unlike the file
    // name.
    EXPECT_NE(log.find(" 2412345678_ABO/RH_50123456_123456.JPG\r\n"), std::string::npos) << log;
    // A patient cassette never calls recordQc.
    EXPECT_EQ(recorded, 0);
}

TEST_F(Filing, ToCheckCopyUnlessValidatedAutomatically) {
    struct Case {
        const char* field11;
        bool copy;
    } cases[] = {{"Automatique", false}, {"Martin", true}, {"", true}, {"xAutomatique", true}};
    for (const Case& c : cases) {
        // The folder is rebuilt for each case so "to check" copies from earlier cases are not
        // counted.
        fs::remove_all(dir / "images");
        fs::create_directories(dir / "images");
        cassette.field11 = c.field11;
        const auto files = run();
        EXPECT_EQ(files.size(), c.copy ? 2u : 1u) << c.field11;
        EXPECT_EQ(namesIn(dir / "images" / "to check").size(), c.copy ? 1u : 0u) << c.field11;
    }
}

TEST_F(Filing, PerDayFolders) {
    settings.ByDay = "YES";
    cassette.field11 = "Martin";
    const auto files = run();
    const fs::path day = dir / "images" / "2024-12-05";
    const std::string name = "2412345678_ABO_RH_50123456_123456.JPG";
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], day / name);
    // The "to check" copy goes inside the day folder, and nothing lands at the top of ImageDest.
    EXPECT_EQ(files[1], day / "to check" / name);
    EXPECT_EQ(namesIn(dir / "images"), std::vector<std::string>{});

    // "yes" in lower case is not "YES": flat folders.
    settings.ByDay = "yes";
    EXPECT_EQ(run()[0], dir / "images" / name);
}

TEST_F(Filing, SortLetterGoesIntoPatientNamesOnly) {
    settings.Sort_Letter = "YES";
    sortTable.appendRow({});
    sortTable.appendRow({"AB", "", "A"});
    cassette.prevk7type = "AB";
    EXPECT_EQ(run()[0].filename(), "2412345678_A_ABO_RH_50123456_123456.JPG");
    // "XY" has no row, so the "_A" from the previous run stays in the name.
    cassette.prevk7type = "XY"; // not in the table: the letter carries over
    EXPECT_EQ(run()[0].filename(), "2412345678_A_ABO_RH_50123456_123456.JPG");
    // The log line never carries the letter.
    EXPECT_EQ(test::readFile(dir / "home" / "log.txt").find("_A_"), std::string::npos);
}

TEST_F(Filing, QcPictureGoesToItsInstrumentFolderBeforeTheRecording) {
    cassette = fixtures::qcCassette();
    const auto files = run();
    ASSERT_EQ(files.size(), 1u);
    // A QC picture goes to the QC folder named after the instrument ID, and its name is built from
    // the QC fields, without a sort letter.
    EXPECT_EQ(files[0], dir / "qc" / "VISION01" / "QC123456789012_QC ABO_50123456_123456.JPG");
    cassette.IID = "../VISION02";
    // The "../" in the instrument ID becomes "__", so the folder stays inside QCDest.
    EXPECT_EQ(run()[0].parent_path(), dir / "qc" / "__VISION02");
    cassette.IID = "VISION01";
    EXPECT_EQ(recorded, 2);
    // The first recording already found its picture on disk.
    EXPECT_EQ(pictureThereWhenRecorded.front(), true);
    EXPECT_TRUE(namesIn(dir / "images").empty());
    // QC pictures write no line to the patient log.
    EXPECT_FALSE(fs::exists(dir / "home" / "log.txt"));
}

TEST_F(Filing, MissingPhotographComposesNothingButTidies) {
    // KImage must name a file directly in Images_Source: "../photos/cassette.jpg" and
    // "sub/cassette.jpg" are refused even though both files exist.
    for (const char* image : {"other.jpg", "", "../photos/cassette.jpg", "sub/cassette.jpg"}) {
        cassette.KImage = image;
        fs::create_directories(dir / "photos" / "sub");
        fixtures::writePhoto(dir / "photos" / "sub" / "cassette.jpg", fixtures::plainPhoto(8, 8));
        EXPECT_TRUE(run().empty()) << image;
    }
    cassette.KImage = "sub"; // a folder is not a photograph
    EXPECT_TRUE(run().empty());
    // A file without cassettes has no photograph to convert either.
    settings.InstrType = "Autovue";
    cassette.KImage.clear();
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(namesIn(dir / "images").empty());
    EXPECT_FALSE(fs::exists(dir / "home" / "log.txt"));
}

TEST_F(Filing, ErrorsEndTheRun) {
    // An empty ImageDest, a missing folder and a photograph that is not a JPEG each end the run
    // with GelmiraError.
    settings.ImageDest.clear();
    EXPECT_THROW(run(), GelmiraError);
    settings.ImageDest = (dir / "missing").string();
    EXPECT_THROW(run(), GelmiraError);
    settings.ImageDest = (dir / "images").string();
    test::writeFile(dir / "photos" / "cassette.jpg", "not a JPEG");
    EXPECT_THROW(run(), GelmiraError);
}

TEST_F(Filing, ColourLogLines) {
    cassette.field7 = "P";
    cassette.test = "ABO";
    cassette.ABNORMAL = true;
    cassette.rebuiltK7 = "1234500";
    cassette.Orange_Flag = true;
    // Colour logging on (the true flag) appends color_log.txt lines and the frame line to
    // log_orange.txt.
    PictureRunContext ctx{settings, true, "UP0001.tra", sortTable, sortLetter};
    composeAndFilePicture(cassette, ctx);
    EXPECT_EQ(test::readFile(dir / "home" / "log" / "color_log.txt"),
              "line: 2286|Field7: P|K7: 1234500|Test: ABO|RDT 20241205143209|ABNORMALtemp: 0"
              "|Orange_Flag: -1|ABNORMAL: -1|UP0001.tra\r\n"
              "line: 2322|K7: 1234500|Test: ABO|RDT 20241205143209|ABNORMALtemp: 0"
              "|Orange_Flag: -1|ABNORMAL: 0|UP0001.tra\r\n");
    EXPECT_EQ(test::readFile(dir / "home" / "log" / "log_orange.txt"),
              "Cadre rouge UP0001.tra\r\n");
    // The run resets ABNORMAL after logging; Orange_Flag true is written as -1.
    EXPECT_FALSE(cassette.ABNORMAL);
    cassette.field7 = "M";
    // field7 "M" appends "Cadre orange" after the earlier "Cadre rouge" line instead of replacing
    // it.
    composeAndFilePicture(cassette, ctx);
    EXPECT_EQ(test::readFile(dir / "home" / "log" / "log_orange.txt"),
              "Cadre rouge UP0001.tra\r\nCadre orange UP0001.tra\r\n");
}

TEST_F(Filing, ResizingMovesPicturesIntoTheResizedFolder) {
    settings.ResizeFactor = "50";
    settings.ResizedImageDest = (dir / "resized").string();
    // A "to check" copy left by an earlier picture moves too.
    fs::create_directories(dir / "images" / "to check");
    // A "to check" copy from an earlier picture, which the resize must carry into "resized/to
    // check".
    writePicture(dir / "images" / "to check" / "earlier.jpg", whitePicture(1632, 2818));
    cassette.field11 = "Martin";
    const auto files = run();
    const std::string name = "2412345678_ABO_RH_50123456_123456.JPG";
    ASSERT_EQ(files.size(), 2u);
    // The returned path is where the picture was first written, although it has since moved to the
    // resized folder.
    EXPECT_EQ(files[0], dir / "images" / name) << "reported as written";
    EXPECT_EQ(namesIn(dir / "images"), std::vector<std::string>{});
    // A factor of 50 halves each side: 1632x2818 becomes 816x1409.
    EXPECT_EQ(imageSize(dir / "resized" / name), QSize(816, 1409));
    EXPECT_EQ(imageSize(dir / "resized" / "to check" / "earlier.jpg"), QSize(816, 1409));
    // This picture's own "to check" copy is written after the resizing.
    EXPECT_EQ(namesIn(dir / "images" / "to check"), std::vector<std::string>{name});
}

TEST_F(Filing, ResizeFactorCases) {
    struct Case {
        const char* factor;
        const char* resized;
        QSize size; // empty: the picture stays in ImageDest
        QSize source = {1632, 2818};
    } cases[] = {
        {"100", "resized", {}},
        {"50", "", {}},
        {"150", "resized", {2448, 4227}},
        {"33", "resized", {539, 930}},                // 538.56 and 929.94 rounded
        {"55", "resized", {896, 1550}, {1630, 2818}}, // 896.5 to the even 896
    };
    // Both folders are rebuilt for each case, so earlier results cannot satisfy a later check.
    for (const Case& c : cases) {
        fs::remove_all(dir / "images");
        fs::remove_all(dir / "resized");
        fs::create_directories(dir / "images");
        fs::create_directories(dir / "resized" / "to check");
        writePicture(dir / "images" / "a.JPG", whitePicture(c.source.width(), c.source.height()));
        settings.ResizeFactor = c.factor;
        settings.ResizedImageDest = *c.resized ? (dir / c.resized).string() : "";
        resizeFiledPictures(settings);
        // Factor 100, or an empty ResizedImageDest, leaves the picture where it is.
        if (c.size.isEmpty()) {
            EXPECT_EQ(namesIn(dir / "images"), std::vector<std::string>{"a.JPG"}) << c.factor;
        } else {
            EXPECT_TRUE(namesIn(dir / "images").empty()) << c.factor;
            EXPECT_EQ(imageSize(dir / "resized" / "a.JPG"), c.size) << c.factor;
        }
    }
}

TEST_F(Filing, ResizingFailuresKeepThePicture) {
    writePicture(dir / "images" / "a.jpg", whitePicture(64, 64));
    settings.ResizedImageDest = (dir / "resized").string();
    settings.ResizeFactor = "abc";
    // A factor that is not a number throws ConversionError; zero, a missing destination and
    // ImageDest itself throw GelmiraError.
    EXPECT_THROW(resizeFiledPictures(settings), ConversionError);
    settings.ResizeFactor = "0";
    EXPECT_THROW(resizeFiledPictures(settings), GelmiraError);
    settings.ResizeFactor = "50";
    settings.ResizedImageDest = (dir / "nowhere").string();
    EXPECT_THROW(resizeFiledPictures(settings), GelmiraError);
    // Resizing into ImageDest itself would delete the picture just written.
    settings.ResizedImageDest = (dir / "images").string() + "/";
    EXPECT_THROW(resizeFiledPictures(settings), GelmiraError);
    // After every refused resize the picture is still in place at full size.
    EXPECT_EQ(imageSize(dir / "images" / "a.jpg"), QSize(64, 64));
}

// One damaged JPEG in ImageDest must not stop the pictures of later samples:
// it stays, is named once in the log, and every other picture is resized.
TEST_F(Filing, UnreadablePictureIsSkippedAndLoggedOnce) {
    // A file with a .jpg name but no image data, next to a good picture.
    test::writeFile(dir / "images" / "a.jpg", "damaged");
    writePicture(dir / "images" / "b.jpg", whitePicture(64, 64));
    settings.ResizedImageDest = (dir / "resized").string();
    settings.ResizeFactor = "50";
    resizeFiledPictures(settings);
    // The damaged file stays in ImageDest while b.jpg is resized to 32x32.
    EXPECT_EQ(namesIn(dir / "images"), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(imageSize(dir / "resized" / "b.jpg"), QSize(32, 32));

    writePicture(dir / "images" / "c.jpg", whitePicture(64, 64));
    resizeFiledPictures(settings);
    EXPECT_EQ(imageSize(dir / "resized" / "c.jpg"), QSize(32, 32));
    const std::string log = test::readFile(dir / "home" / "log" / "log.txt");
    EXPECT_NE(log.find((dir / "images" / "a.jpg").string()), std::string::npos) << log;
    // A second resize pass still resizes c.jpg but does not log a.jpg again, so the log holds one
    // line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    // The same through a whole picture run of a later sample.
    const auto files = run();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "resized" / files[0].filename()));
}

// ImageDest full: the run ends on an error naming the picture and the reason,
// and no half-written picture is left for a reader of "*.jpg".
TEST_F(Filing, FullImageDestLeavesNoPartialPicture) {
    // Mounts a 64 KiB tmpfs over ImageDest; the test is skipped where it cannot be mounted.
    test::ScopedTmpfs disk(dir / "images", 64 * 1024);
    GELMIRA_SKIP_UNLESS_MOUNTED(disk);
    test::fillDisk(disk.path());
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const GelmiraError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "images").string()), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
    // Only the filler file remains, so no half-written picture is left after the failure.
    EXPECT_EQ(namesIn(dir / "images"), std::vector<std::string>{".filler"});
}

// Names from the result file: a NUL or another control character in the
// sample ID would cut the picture's name short (no ".JPG"); a photograph
// whose name is not UTF-8 is still found and read.
TEST_F(Filing, OddBytesInNames) {
    // A NUL and a tab in the sample ID each become "_", giving "24__12" and a full name ending in
    // ".JPG".
    cassette.OID = std::string("24\0\t12", 6);
    // Byte 0xE9 makes the photograph's name invalid UTF-8; it must still be found.
    const std::string photo = "cass\xe9tte.jpg";
    fs::rename(dir / "photos" / "cassette.jpg", dir / "photos" / photo);
    cassette.KImage = photo;
    const auto files = run();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(namesIn(dir / "images"),
              std::vector<std::string>{"24__12_ABO_RH_50123456_123456.JPG"});
}

TEST_F(Filing, AutovuePhotographIsConvertedAndRebanded) {
    // Upper half blue, lower half green, as two views of the cassette.
    QImage bmp = fixtures::plainPhoto(1632, 1536, QColor(0, 0, 255));
    // Rows 768 to 1535 are filled green, so the photograph is blue on top and green below.
    for (int y = 768; y < 1536; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(bmp.scanLine(y)), 1632, qRgb(0, 200, 0));
    fixtures::writePhoto(dir / "photos" / "K0001.bmp", bmp);
    settings.InstrType = "Autovue";
    cassette.KImage = "K0001.bmp";
    const auto files = run();
    ASSERT_EQ(files.size(), 1u);
    // KImage is changed to the converted JPEG name; the converted copy in home is deleted and the
    // BMP in the photo folder is kept.
    EXPECT_EQ(cassette.KImage, "K0001.jpg");
    EXPECT_FALSE(fs::exists(dir / "home" / "K0001.jpg")) << "converted copy removed";
    EXPECT_TRUE(fs::exists(dir / "photos" / "K0001.bmp"));
    const fs::path& pic = files[0];
    EXPECT_EQ(imageSize(pic), QSize(1632, 2818));
    const int x = 1620;
    // Each check reads one band of the rebuilt 2818-row picture, near its right edge.
    EXPECT_TRUE(near(pixelOf(pic, x, 280), Qt::white));          // rebanded rows 80-106
    EXPECT_TRUE(near(pixelOf(pic, x, 700), QColor(0, 0, 255)));  // upper half
    EXPECT_TRUE(near(pixelOf(pic, x, 1450), Qt::white));         // between the halves
    EXPECT_TRUE(near(pixelOf(pic, x, 1900), QColor(0, 200, 0))); // lower half
    EXPECT_TRUE(near(pixelOf(pic, x, 2500), Qt::white));         // copy 2 of a white band

    // A missing or damaged BMP is an error; no converted copy stays behind.
    cassette.KImage = "K0002.bmp";
    EXPECT_THROW(run(), GelmiraError);
    test::writeFile(dir / "photos" / "K0003.bmp", "BM damaged");
    cassette.KImage = "K0003.bmp";
    EXPECT_THROW(run(), GelmiraError);
    // A photograph that converts but whose picture cannot be filed.
    cassette.KImage = "K0001.bmp";
    settings.ImageDest = (dir / "missing").string();
    EXPECT_THROW(run(), GelmiraError);
    // Even after failed conversions or a failed filing, no converted copy is left in home; only
    // log.txt remains.
    EXPECT_EQ(namesIn(dir / "home"), std::vector<std::string>{"log.txt"});
}

TEST(Conversion, BmpToJpegReplacesTheTarget) {
    TempDir dir;
    fixtures::writePhoto(dir / "a.bmp", fixtures::plainPhoto(40, 30, QColor(10, 120, 240)));
    // An existing target file must be overwritten with the converted JPEG.
    test::writeFile(dir / "a.jpg", "old");
    convertBmpToJpeg(dir / "a.bmp", dir / "a.jpg");
    EXPECT_EQ(QImageReader(QString::fromStdString((dir / "a.jpg").string())).format(), "jpeg");
    // A tighter tolerance of 8, because a flat colour survives JPEG compression closely.
    EXPECT_TRUE(near(pixelOf(dir / "a.jpg", 20, 15), QColor(10, 120, 240), 8));
    EXPECT_THROW(convertBmpToJpeg(dir / "none.bmp", dir / "b.jpg"), GelmiraError);
    // A failed conversion leaves no target file.
    EXPECT_FALSE(fs::exists(dir / "b.jpg"));
}

} // namespace
} // namespace gelmira
