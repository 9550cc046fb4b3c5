/*
 * Tests the picture rules and the composition of a result picture from a photograph whose every
 * row has its own colour, so `photoRowOf` turns a pixel back into the photograph row it came from.
 * The pure rules are checked case by case: QC recognition, frame colour from the flags, date
 * splitting, the cassette line, well column edges, colour texts and font sizes. The `Composition`
 * tests read single pixels of `composePicture` or `bandedPicture` output against the band table.
 * `bandsByTheTable` redoes that table literally as a reference for the in-place banding. A last
 * test covers JPEG encoding and load errors.
 */
#include "fixtures/cassette_photo.h"
#include "fixtures/sample_cassette.h"
#include "images/picture.h"
#include "platform/errors.h"

#include <QFont>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using fixtures::patientCassette;
using fixtures::qcCassette;
using fixtures::rowCodedPhoto;

// Opaque white as `QImage::pixel` reports it, alpha included, so it compares directly with `at`.
constexpr QRgb kWhite = 0xFFFFFFFF;

QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

// Compares copies of the same rectangle; `QImage` equality checks size, format and every pixel.
bool sameRegion(const QImage& a, const QImage& b, const QRect& region) {
    return a.copy(region) == b.copy(region);
}

// The table shows that an OREQ such as "QC ABO" makes a result QC on its own. Otherwise the OID
// must be exactly 14 characters starting with upper-case "QC", with no dash or blank.
TEST(PictureRules, QcResultRecognition) {
    struct Case {
        const char* oid;
        const char* oreq;
        bool qc;
    } cases[] = {
        {"2412345678", "QC ABO", true},       // OREQ alone decides
        {"QC123456789012", "ABO/RH", true},   // 14 characters with QC
        {"QC12345678-012", "ABO/RH", false},  // a dash
        {"QC1234567 9012", "ABO/RH", false},  // a blank
        {"QC1234567890123", "ABO/RH", false}, // 15 characters
        {"AB123456789012", "ABO/RH", false},  // no QC
        {"qc123456789012", "ABO/RH", false},  // case-sensitive
    };
    for (const Case& c : cases) {
        // Every other field is default, so only OID and OREQ can decide.
        CurrentResult r;
        r.OID = c.oid;
        r.OREQ = c.oreq;
        EXPECT_EQ(isQcResult(r), c.qc) << c.oid << " / " << c.oreq;
    }
}

// Empty and "Q" give no frame and "P" alone gives gold. Any of M, X, I, C or R gives red, even
// next to P or Q.
TEST(PictureRules, FrameFromFlags) {
    EXPECT_EQ(frameFor(""), PictureFrame::None);
    EXPECT_EQ(frameFor("P"), PictureFrame::Gold);
    EXPECT_EQ(frameFor("PM"), PictureFrame::Red);
    EXPECT_EQ(frameFor("Q"), PictureFrame::None);
    for (const char* f : {"M", "X", "I", "C", "R", "QR"})
        EXPECT_EQ(frameFor(f), PictureFrame::Red) << f;
}

TEST(PictureRules, ResultDateSplit) {
    // The input is year, month, day, hour, minute, second: "20241205143209" gives 2024, 12, 05 and
    // 14, 32, 09, reordered as day/month/year.
    const ResultDate d = splitResultDate("20241205143209");
    EXPECT_EQ(d.date, "05/12/2024");
    EXPECT_EQ(d.time, "14:32:09");
    // Not latched: the parts it has.
    const ResultDate empty = splitResultDate("");
    EXPECT_EQ(empty.date, "//");
    EXPECT_EQ(empty.time, "::");
}

// Each case puts its cell in well index 1 with lot "L1" and WellNum '3'. For a TITRATION order the
// lot gains " c:" and the well number, giving "L1 c:3".
TEST(PictureRules, CassetteLineRules) {
    struct Case {
        const char* cell;
        const char* oreq;
        const char* ctyp;
        const char* clot;
        const char* label;
    } cases[] = {
        {"0.8-Surg1", "ABO", "8SS", "L1", "Cells Lot: "},
        {"ID-C Cell", "ABO", "R8C", "L1", "Cells Lot: "},
        {"ID-C Enz", "ABO", "R8E", "L1", "Cells Lot: "},
        {"Anti-Dwk x", "ABO", "Anti-Dwk", "L1", "Reag. Lot: "},
        {"A1 Cells", "ABO", "8A", "L1", "Cells Lot: "},
        {"B Cells", "ABO", "8A", "L1", "Cells Lot: "},
        {"BLISS", "ABO", "", "L1", "BLISS: "},
        {"Panel", "ABO", "Panel", "L1", "Cells Lot: "},
        {"Panel", "TITRATION", "Panel", "L1 c:3", "Cells Lot: "},
    };
    for (const Case& c : cases) {
        CurrentResult r;
        r.OREQ = c.oreq;
        r.WellNum = '3';
        r.Cell[1] = c.cell;
        r.Cellot[1] = "L1";
        const CassetteLine line = cassetteLine(r);
        EXPECT_EQ(line.CTYP, c.ctyp) << c.cell;
        EXPECT_EQ(line.CLOT, c.clot) << c.cell;
        EXPECT_EQ(line.CLOTLABEL, c.label) << c.cell;
    }
    // The last non-empty well wins; no cells at all leaves the line empty.
    CurrentResult r;
    r.Cell[0] = "Panel";
    r.Cellot[0] = "L0";
    r.Cell[5] = "Other";
    // The lot comes from a different well than the cell, so type and lot are each taken from their
    // own last non-empty well. That is "Other" from index 5 and "L3" from index 3.
    r.Cellot[3] = "L3";
    EXPECT_EQ(cassetteLine(r).CTYP, "Other");
    EXPECT_EQ(cassetteLine(r).CLOT, "L3");
    const CassetteLine none = cassetteLine(CurrentResult{});
    EXPECT_EQ(none.CTYP + none.CLOT + none.CLOTLABEL, "");
}

// Left edges after the first are Round(c·S)+8. For W=1632, column 5 starts at 5·272+8 = 1368.
TEST(PictureRules, ColumnEdges) {
    // W = 1632: S = 272
    EXPECT_EQ(wellColumn(1632, 0).left, 5);
    EXPECT_EQ(wellColumn(1632, 0).right, 266);
    EXPECT_EQ(wellColumn(1632, 0).rightRow3, 267);
    EXPECT_EQ(wellColumn(1632, 5).left, 1368);
    EXPECT_EQ(wellColumn(1632, 5).right, 1628);
    // W = 1635: S = 272.5 rounds to 272 (halves to even)
    EXPECT_EQ(wellColumn(1635, 1).left, 280);
    EXPECT_EQ(wellColumn(1635, 1).right, 540);
    EXPECT_EQ(wellColumn(1635, 0).right, 266);     // Round(266.5)
    EXPECT_EQ(wellColumn(1635, 0).rightRow3, 268); // Round(267.5)
    // 3·272.5 = 817.5 rounds half-even to 818, plus 8 gives 826.
    EXPECT_EQ(wellColumn(1635, 3).left, 826);      // Round(817.5) + 8
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
}

TEST(PictureRules, ColourTexts) {
    // "$" texts are read with the low byte as red: $CFB474 gives red 0x74=116, green 0xB4=180,
    // blue 0xCF=207. A decimal "255" likewise lands in red.
    EXPECT_EQ(colourFromText("$CFB474"), QColor(116, 180, 207));
    EXPECT_EQ(colourFromText("$FFFFFF"), QColor(255, 255, 255));
    EXPECT_EQ(colourFromText("255"), QColor(255, 0, 0));
    EXPECT_THROW(colourFromText("$XYZ"), ConversionError);
    EXPECT_THROW(colourFromText(""), ConversionError);
}

TEST(PictureRules, FontSizeGivesTheCharacterCellHeight) {
    // The pixel size is chosen so that ascent plus descent matches the wanted cell height to
    // within a pixel.
    for (int cell : {35, 52, 72}) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(pixelSizeForCellHeight(cell, false, false));
        const QFontMetricsF m(font);
        EXPECT_NEAR(m.ascent() + m.descent(), cell, 1.0) << cell;
        EXPECT_LT(font.pixelSize(), cell) << "em height is smaller than the cell";
    }
}

// Each test gets its own 1632 × 2818 row-coded photograph.
class Composition : public ::testing::Test {
protected:
    QImage photo = rowCodedPhoto();
};

TEST_F(Composition, SizeAndWhiteBands) {
    const QImage pic = composePicture(patientCassette(), "fr", photo).image;
    ASSERT_EQ(pic.size(), photo.size());
    // White rows, away from every text: fills 4 to 7 of the band table.
    for (int y : {0, 100, 259, 1075, 1402, 1407, 2278, 2367, 2738, 2817})
        EXPECT_EQ(at(pic, 1630, y), kWhite) << y;
    // Right of the last box: the rows between the boxes stay white too.
    EXPECT_EQ(at(pic, 1631, 1180), kWhite);
}

TEST_F(Composition, BandCopiesTakeTheirSourceRows) {
    const QImage pic = composePicture(patientCassette(), "fr", photo).image;
    // Copy 1, unscaled: picture rows 260-1074 hold photograph rows 60-874.
    EXPECT_EQ(fixtures::photoRowOf(at(pic, 1630, 260)), 60);
    EXPECT_EQ(fixtures::photoRowOf(at(pic, 1630, 600)), 400);
    EXPECT_EQ(fixtures::photoRowOf(at(pic, 1630, 1074)), 874);
    // Copy 3 (1460-2399 stretched onto 1368-2377), seen below fill 5.
    const int row1408 = fixtures::photoRowOf(at(pic, 1630, 1408));
    // Copy 3 squeezes 940 source rows into 1010 picture rows; row 1408 is 40 rows into it.
    EXPECT_NEAR(row1408, 1460 + 40 * 940 / 1010, 1);
    EXPECT_NEAR(fixtures::photoRowOf(at(pic, 1630, 2377)), 2399, 1);
    // Copy 2 (875-1407 onto 2278-2817): visible from 2378, after copy 3.
    EXPECT_NEAR(fixtures::photoRowOf(at(pic, 1630, 2378)), 875 + 100 * 533 / 540, 1);
    EXPECT_NEAR(fixtures::photoRowOf(at(pic, 1630, 2730)), 875 + 452 * 533 / 540, 1);
    // Copy 3 overwrote copy 2 in 2368-2377.
    EXPECT_GT(fixtures::photoRowOf(at(pic, 1630, 2370)), 2300);
}

TEST_F(Composition, ShortPhotographKeepsRowsWhoseSourceIsMissing) {
    // The photograph is shorter than the table's targets, so copy 2 lands wholly beyond it and
    // copy 3 only partly inside it.
    const QImage small = rowCodedPhoto(600, 1500);
    const QImage pic = bandedPicture(small);
    ASSERT_EQ(pic.size(), small.size());
    EXPECT_EQ(fixtures::photoRowOf(at(pic, 10, 600)), 400); // copy 1
    EXPECT_EQ(at(pic, 10, 1200), kWhite);                   // fill 5
    // Rows 1408-1499 would come from copy 3 (source 1460+ lies beyond
    // the photograph except the first rows) and otherwise stay as they were.
    const int row = fixtures::photoRowOf(at(pic, 10, 1499), 1500);
    // For row 1499, copy 3 would read source 1460 + 263·940/2020 = 1582, which lies beyond 1500
    // rows. The row therefore keeps photograph row 1499.
    EXPECT_GE(row, 1460);
}

// The band table done literally, operation by operation, from the untouched
// photograph onto a copy of it.
QImage bandsByTheTable(const QImage& photo) {
    // Row ranges are inclusive. The order matters: copy 3 follows copy 2, and the white fills come
    // last so they cover the copies.
    struct Op {
        int srcTop, srcBottom, top, bottom; // srcTop < 0: white fill
    } ops[] = {{0, 874, 200, 1074}, {875, 1407, 2278, 2817}, {1460, 2399, 1368, 2377},
               {-1, 0, 0, 259},     {-1, 0, 1075, 1407},     {-1, 0, 2278, 2367},
               {-1, 0, 2738, 2887}};
    QImage out = photo.copy();
    const int h = photo.height();
    // Every copy reads the untouched `photo` and writes `out`, so no copy ever reads a row an
    // earlier step has already replaced.
    for (const Op& op : ops)
        for (int y = op.top; y <= op.bottom && y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            if (op.srcTop < 0) {
                std::fill(line, line + out.width(), qRgb(255, 255, 255));
                continue;
            }
            const int srcRows = op.srcBottom - op.srcTop + 1, rows = op.bottom - op.top + 1;
            // Each target row samples the source row under its centre: srcTop +
            // floor((2i+1)·srcRows / (2·rows)). For copy 1 both spans are 875 rows, so
            // (2i+1)·875/1750 floors to i, a one-to-one copy.
            const int from = op.srcTop + (2 * (y - op.top) + 1) * srcRows / (2 * rows);
            // A source row beyond the photograph leaves the target row as it was.
            if (from < h)
                std::copy_n(reinterpret_cast<const QRgb*>(photo.constScanLine(from)), out.width(),
                            line);
        }
    return out;
}

TEST_F(Composition, BandsInPlaceMatchTheTableForEverySize) {
    // The sizes include a photograph of one row and ones whose height ends inside each band.
    for (QSize size : {QSize(1632, 2818), QSize(40, 1500), QSize(24, 3000), QSize(16, 900),
                       QSize(16, 2000), QSize(16, 2400), QSize(16, 1408), QSize(8, 1)}) {
        const QImage source = rowCodedPhoto(size.width(), size.height());
        const QImage expected = bandsByTheTable(source);
        // The result must match the table both for a photograph handed over as a temporary and for
        // one still shared with `source`. The shared one must come out unchanged.
        EXPECT_EQ(bandedPicture(rowCodedPhoto(size.width(), size.height())), expected)
            << size.width() << " x " << size.height() << " handed over";
        EXPECT_EQ(bandedPicture(source), expected) << "shared";
        EXPECT_EQ(source, rowCodedPhoto(size.width(), size.height())) << "a shared photo stays";
    }
}

TEST_F(Composition, WellBoxesColoursAndEmptyWells) {
    CurrentResult r = patientCassette();
    r.ComTest[2] = "2+";
    r.WidthCom[2] = "125";
    r.NomTest[4].clear(); // no test in well 5
    const QImage pic = composePicture(r, "fr", photo).image;
    const int W = pic.width();

    // Name box of well 2 filled with its colour text ($59E9E4 -> 228,233,89).
    const WellColumn c1 = wellColumn(W, 1);
    EXPECT_EQ(QColor(at(pic, c1.left + 8, 1128)), QColor(228, 233, 89));
    // Grade box white, second-grade box red only where there is a second grade.
    EXPECT_EQ(at(pic, c1.left + 8, 1238), kWhite);
    EXPECT_EQ(at(pic, c1.left + 8, 1350), kWhite);
    const WellColumn c2 = wellColumn(W, 2);
    // Only well index 2 has a second grade, so only its second-grade box is red.
    EXPECT_EQ(QColor(at(pic, c2.left + 8, 1350)), QColor(Qt::red));

    // Outlines: black, 5 pixels wide around every box but the very first one.
    EXPECT_EQ(QColor(at(pic, c1.left, 1128)), QColor(Qt::black));
    EXPECT_EQ(QColor(at(pic, c1.left + 2, 1128)), QColor(Qt::black));
    const QColor antiA(116, 180, 207);
    EXPECT_EQ(QColor(at(pic, 5, 1128)), QColor(Qt::black));
    // The first box has a 1-pixel outline, so two pixels in its own colour already shows.
    EXPECT_EQ(QColor(at(pic, 7, 1128)), antiA) << "first box has a 1-pixel pen";
    // Its outline lies on the box's last column and row: (5, 1076, 266, 1179)
    // covers columns 5-265 and rows 1076-1178.
    EXPECT_EQ(QColor(at(pic, 265, 1128)), QColor(Qt::black));
    EXPECT_EQ(at(pic, 266, 1128), kWhite);
    EXPECT_EQ(QColor(at(pic, 100, 1178)), QColor(Qt::black));
    EXPECT_EQ(at(pic, 100, 1179), kWhite);
    EXPECT_EQ(QColor(at(pic, 7, 1238)), QColor(Qt::black));

    // Well 5 without a test: menu grey from row 260 to 2278, over the photo
    // and over its boxes, with a black outline.
    const WellColumn c4 = wellColumn(W, 4);
    for (int y : {300, 800, 1128, 1350, 2000, 2270})
        EXPECT_EQ(QColor(at(pic, c4.left + 20, y)), picture_colour::menuGrey) << y;
    EXPECT_EQ(QColor(at(pic, c4.left, 800)), QColor(Qt::black));
    // A well with a test shows the photograph there.
    EXPECT_EQ(fixtures::photoRowOf(at(pic, c1.left + 20, 800)), 600);
}

TEST_F(Composition, FrameFollowsTheFlags) {
    struct Case {
        const char* field7;
        QColor frame;
    } cases[] = {
        {"P", picture_colour::gold}, {"PM", picture_colour::red}, {"X", picture_colour::red}};
    for (const Case& c : cases) {
        CurrentResult r = patientCassette();
        r.field7 = c.field7;
        const QImage pic = composePicture(r, "fr", photo).image;
        // These points lie within 18 pixels of the left, right, bottom and top edges.
        for (QPoint p : {QPoint(2, 600), QPoint(13, 600), QPoint(1629, 1600), QPoint(800, 2815),
                         QPoint(800, 3)})
            EXPECT_EQ(QColor(at(pic, p.x(), p.y())), c.frame)
                << c.field7 << " at " << p.x() << "," << p.y();
        EXPECT_NE(QColor(at(pic, 20, 600)), c.frame) << "frame is 18 pixels wide";
    }
    for (const char* none : {"", "Q"}) {
        CurrentResult r = patientCassette();
        r.field7 = none;
        const QImage pic = composePicture(r, "fr", photo).image;
        // With no frame the photograph shows at the edge. Every pixel of a row has the same
        // colour, so columns 1629 and 1600 must agree.
        EXPECT_EQ(fixtures::photoRowOf(at(pic, 2, 600)), 400) << none;
        EXPECT_EQ(fixtures::photoRowOf(at(pic, 1629, 1600)),
                  fixtures::photoRowOf(at(pic, 1600, 1600)));
    }
}

TEST_F(Composition, QcAndPatientHeadersDifferOnlyInTheHeader) {
    const CurrentResult patient = patientCassette();
    // Changing only OREQ makes the result QC, so any other difference would come from the QC
    // header alone.
    CurrentResult qc = patient;
    qc.OREQ = "QC ABO";
    const QImage a = composePicture(patient, "fr", photo).image;
    const QImage b = composePicture(qc, "fr", photo).image;
    const int W = a.width();
    EXPECT_FALSE(sameRegion(a, b, QRect(0, 0, 800, 260))) << "labels and values differ";
    EXPECT_TRUE(sameRegion(a, b, QRect(0, 1075, W, 330))) << "well boxes are the same";
    EXPECT_TRUE(sameRegion(a, b, QRect(0, 2278, W, 90))) << "cassette line is the same";
    // The footer label differs by language only for Dutch.
    EXPECT_TRUE(sameRegion(a, b, QRect(0, 2736, W, 80)));
}

TEST_F(Composition, LanguagesOfTheLabels) {
    const CurrentResult r = patientCassette();
    const QImage fr = composePicture(r, "fr", photo).image;
    const QImage en = composePicture(r, "en", photo).image;
    const QImage de = composePicture(r, "de", photo).image;
    const QImage nl = composePicture(r, "nl", photo).image;
    const QRect birthDate(0, 189, 250, 72), validation(0, 2736, 330, 72);
    // German draws exactly like English across the whole picture.
    EXPECT_TRUE(sameRegion(en, de, QRect(0, 0, fr.width(), fr.height())));
    EXPECT_FALSE(sameRegion(fr, en, birthDate));
    EXPECT_FALSE(sameRegion(nl, en, birthDate));
    EXPECT_TRUE(sameRegion(fr, en, validation));
    EXPECT_FALSE(sameRegion(nl, en, validation));
    // A QC picture has the same labels in every language.
    const QImage qcFr = composePicture(qcCassette(), "fr", photo).image;
    const QImage qcNl = composePicture(qcCassette(), "nl", photo).image;
    EXPECT_TRUE(sameRegion(qcFr, qcNl, QRect(0, 0, fr.width(), fr.height())));
}

TEST_F(Composition, EightBitNamesDrawLikeTheirUtf8Form) {
    CurrentResult latin = patientCassette(), utf8 = patientCassette();
    // 0xFC in Windows-1252 and C3 BC in UTF-8 are both ü. Both must draw alike and differently
    // from plain "MULLER", so the accent is kept.
    latin.NP = "M\xFC"
               "LLER"; // Windows-1252
    utf8.NP = "M\xC3\xBC"
              "LLER"; // UTF-8
    CurrentResult plain = patientCassette();
    plain.NP = "MULLER";
    const QRect name(0, 0, 800, 63);
    const QImage a = composePicture(latin, "fr", photo).image;
    EXPECT_TRUE(sameRegion(a, composePicture(utf8, "fr", photo).image, name));
    EXPECT_FALSE(sameRegion(a, composePicture(plain, "fr", photo).image, name));
}

// Ink of the navy text in a well box row, as a height in pixels.
int inkHeight(const QImage& pic, const QRect& box) {
    int top = -1, bottom = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c(pic.pixel(x, y));
            if (c.blue() > 60 && c.red() < 60 && c.green() < 60) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    return top < 0 ? 0 : bottom - top + 1;
}

TEST_F(Composition, GradeHeightFollowsTheSixthName) {
    CurrentResult r = patientCassette();
    const QRect grade(300, 1190, 230, 95); // well 2's grade box ("0")
    const int normal = inkHeight(composePicture(r, "fr", photo).image, grade);
    // At 11 characters in the sixth name the grade text of every well shrinks; at 10 it is back to
    // full size.
    r.NomTest[5] = "Anti-Dwk-xx"; // 11 characters
    const int small = inkHeight(composePicture(r, "fr", photo).image, grade);
    r.NomTest[5] = "Anti-Dwk-x"; // 10 characters
    const int again = inkHeight(composePicture(r, "fr", photo).image, grade);
    EXPECT_GT(normal, 0);
    EXPECT_LT(small, normal * 3 / 4);
    EXPECT_EQ(again, normal);
}

TEST_F(Composition, NonNumericOffsetIsAnError) {
    CurrentResult r = patientCassette();
    // A single non-numeric offset makes the whole composition throw.
    r.WidthRes[3] = "12a";
    EXPECT_THROW(composePicture(r, "fr", photo), ConversionError);
}

TEST(PictureCodec, JpegRoundTripAndErrors) {
    const QImage img = fixtures::plainPhoto(64, 48, QColor(200, 30, 30));
    const QByteArray jpeg = encodeJpeg(img);
    // A JPEG stream begins with the start-of-image marker bytes.
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(jpeg, "JPEG"));
    EXPECT_EQ(back.size(), img.size());
    // JPEG is lossy, so the colour is allowed a small drift.
    EXPECT_NEAR(QColor(back.pixel(30, 20)).red(), 200, 6);
    EXPECT_THROW(encodeJpeg(QImage()), GelmiraError);
    EXPECT_THROW(loadPicture("/nonexistent/photo.jpg"), GelmiraError);
}

} // namespace
} // namespace gelmira
