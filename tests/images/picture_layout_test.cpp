#include "fixtures/cassette_photo.h"
#include "fixtures/sample_cassette.h"
#include "images/picture.h"
#include "images/picture_layout.h"
#include "platform/text.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <optional>

namespace gelmira {
namespace {

using fixtures::patientCassette;
using fixtures::qcCassette;

constexpr QSize kPicture(1632, 2818);
const QString kEllipsis = QStringLiteral("\u2026");

// The longest values a laboratory sends: identifiers of 14 characters, an
// instrument name of 20, lots of 12, long patient names.
CurrentResult longestPatient() {
    CurrentResult r = patientCassette();
    r.NP = "VAN DEN HEUVEL-DE SCHRIJVER";
    r.PP = "Marie-Christine Emmanuelle";
    r.PID = "PAT20241205001";
    r.OID = "24120514320917";
    r.KID = "50123456789012";
    r.IID = "GELSTATION-NORTH-07A";
    r.OREQ = "ABO/RH PHENO KELL";
    r.BD = "28/11/1938";
    r.SX = "M";
    r.Cell[4] = "A1 Cells";
    r.Cellot[4] = "4502110-2511"; // the line reads "8A4502110-2511"
    r.field7 = "PMXR";
    r.field11 = "Validation manuelle";
    r.NomTest[3] = "Ctrl Coombs"; // 11 characters: the small well size
    r.ComTest[2] = "Fibrin";
    r.WidthCom[2] = "60";
    r.ResTest[1] = "DP";
    return r;
}

// Accented capitals reach above the top line's cell, cedillas and
// descenders into the next line's.
CurrentResult accentedPatient() {
    CurrentResult r = longestPatient();
    r.NP = "LEF\xC3\x88VRE-\xC3\x87"
           "AVA\xC5\x9E \xC3\x85NGSTR\xC3\x96M"; // UTF-8
    r.PP = "\xC9milie \xC5got-Jo\xEBl";          // Windows-1252
    return r;
}

CurrentResult longestQc() {
    CurrentResult r = longestPatient();
    r.OID = "QC241205450212";
    r.OREQ = "QC ABO/RH PHENO";
    r.QCTube = "12";
    r.QCLot = "QCL-20250131";
    r.QCperdate = "31/01/2025";
    r.NP = r.PP = r.PID = r.BD = r.SX = "";
    return r;
}

// The texts of a layout by what they show.
std::optional<PlacedText> find(const std::vector<PlacedText>& texts, const QString& text) {
    for (const PlacedText& t : texts)
        if (t.text == text)
            return t;
    return std::nullopt;
}

int fullSize(const PlacedText& t) {
    return pixelSizeForCellHeight(t.cellHeight, t.style == TextStyle::Bold,
                                  t.style == TextStyle::Italic);
}

std::string describe(const PlacedText& t) {
    return t.text.toStdString() + " at " + std::to_string(t.x) + "," + std::to_string(t.y) +
           " size " + std::to_string(t.pixelSize);
}

// What every layout must hold: each text's ink inside the picture (and left
// of the frame), no two texts' ink touching.
void expectSoundLayout(const std::vector<PlacedText>& texts, QSize size, const std::string& what) {
    const QRect picture(0, 0, size.width() - 14, size.height());
    for (size_t i = 0; i < texts.size(); ++i) {
        const PlacedText& a = texts[i];
        EXPECT_TRUE(a.ink.isNull() || picture.contains(a.ink))
            << what << ": " << describe(a) << " runs off the picture";
        EXPECT_GE(a.pixelSize, 1) << what;
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(a.ink.intersects(texts[j].ink))
                << what << ": " << describe(a) << " overlaps " << describe(texts[j]);
    }
}

struct LayoutCase {
    const char* name;
    CurrentResult (*cassette)();
    const char* language;
};

const LayoutCase kLayoutCases[] = {
    {"patient fr", longestPatient, "fr"},
    {"patient en", longestPatient, "en"},
    {"patient nl", longestPatient, "nl"},
    {"qc fr", longestQc, "fr"},
    {"qc en", longestQc, "en"},
    {"qc nl", longestQc, "nl"},
    {"accents fr", accentedPatient, "fr"},
    {"demo fr", patientCassette, "fr"},
    {"demo en", patientCassette, "en"},
    {"demo nl", patientCassette, "nl"},
    {"demo qc nl", qcCassette, "nl"},
};

TEST(PictureLayout, LongestValuesNeverCollideNorRunOffInEveryLanguage) {
    for (const LayoutCase& c : kLayoutCases) {
        const CurrentResult r = c.cassette();
        const std::vector<PlacedText> texts = layoutPictureTexts(r, c.language, kPicture);
        expectSoundLayout(texts, kPicture, c.name);

        // Identifiers and every other text but a patient name are drawn whole.
        const ResultDate when = splitResultDate(r.RDT);
        const CassetteLine line = cassetteLine(r);
        std::vector<std::string> whole = {
            r.OID,     when.date,   when.time, r.KID, r.IID, r.OREQ, line.CTYP + line.CLOT,
            r.field11, r.NomTest[3]};
        whole.insert(whole.end(), {"Cass N\u00B0", "Instr: ", line.CLOTLABEL, "RES: "});
        const std::string language = c.language;
        if (isQcResult(r))
            whole.insert(whole.end(), {r.QCTube, r.QCLot, r.QCperdate, "QC Tube:", "QC Lot:",
                                       "Peremption:", "SID: ", "Validation:"});
        else if (language == "nl")
            whole.insert(whole.end(), {r.PID, r.BD, r.SX,
                                       "PID:", "SID: ", "Geb.datum:", "Gesl.:", "Validatie:"});
        else
            whole.insert(whole.end(), {r.PID, r.BD, r.SX, "PID:", "SID: ", "Sex:", "Validation:",
                                       language == "fr" ? "Date N.:" : "Birth date:"});
        for (const std::string& value : whole)
            EXPECT_TRUE(find(texts, QString::fromUtf8(value)))
                << c.name << ": " << value << " is not drawn whole";
        for (const PlacedText& t : texts) {
            if (t.text.endsWith(kEllipsis)) {
                EXPECT_TRUE(t.elidable) << c.name << ": " << describe(t) << " was cut";
                EXPECT_EQ(t.pixelSize, (fullSize(t) + 1) / 2) << "elided only at half size";
            }
            EXPECT_LE(t.pixelSize, fullSize(t)) << describe(t);
        }
        // Patient names: whole, or cut to the first characters and "…".
        if (!isQcResult(r))
            for (const std::string& name : {r.NP, r.PP}) {
                const QString full = decodeText(name);
                const auto whole = find(texts, full);
                bool elided = false;
                for (const PlacedText& t : texts)
                    elided = elided || (t.text.endsWith(kEllipsis) &&
                                        full.startsWith(t.text.chopped(1).trimmed()));
                EXPECT_TRUE(whole || elided) << c.name << ": " << name;
            }
    }
}

TEST(PictureLayout, TextsNeverMove) {
    // Where the header and footer tables put the texts that long values shrink.
    struct Case {
        const char* language;
        const char* text;
        int x, y;
    } cases[] = {
        {"en", "Birth date:", 10, 189},
        {"nl", "Geb.datum:", 10, 189},
        {"nl", "Gesl.:", 555, 189},
        {"fr", "Sex:", 575, 189},
        {"fr", "50123456789012", 250, 2288},
        {"fr", "Cells Lot: ", 490, 2288},
        {"fr", "8A4502110-2511", 790, 2288},
        {"en", "GELSTATION-NORTH-07A", 1315, 2288},
        {"en", "PAT20241205001", 150, 126},
        {"en", "24120514320917", 950, 126},
        {"nl", "Validation manuelle", 330, 2736},
        {"nl", "Flag: PMXR", 900, 2736},
    };
    for (const Case& c : cases) {
        const auto t = find(layoutPictureTexts(longestPatient(), c.language, kPicture),
                            QString::fromUtf8(c.text));
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(QPoint(t->x, t->y), QPoint(c.x, c.y)) << c.text;
        // A smaller text stays on the line's baseline.
        const QFontMetricsF asked(pictureFont(fullSize(*t), t->style));
        EXPECT_DOUBLE_EQ(t->baseline, c.y + asked.ascent()) << c.text;
    }
}

TEST(PictureLayout, TextsKeepTheirSizeWhenTheyFitAndShrinkOnlyWhenTheyDoNot) {
    // The demo cassette: its 8-digit cassette number meets "Cells Lot: " and
    // its birth date meets the next label in every language, and some labels
    // are wider than the room they are given.
    struct Case {
        const char* language;
        std::vector<QString> shrunk;
    } cases[] = {
        {"fr", {"50123456", "12/03/1961"}},
        {"en", {"50123456", "Birth date:", "12/03/1961"}},
        {"de", {"50123456", "Birth date:", "12/03/1961"}},
        {"nl", {"50123456", "Geb.datum:", "12/03/1961", "Gesl.:"}},
    };
    for (const Case& c : cases)
        for (const PlacedText& t : layoutPictureTexts(patientCassette(), c.language, kPicture)) {
            const bool shrinks = std::count(c.shrunk.begin(), c.shrunk.end(), t.text) > 0;
            if (shrinks) {
                EXPECT_LT(t.pixelSize, fullSize(t)) << c.language << ": " << describe(t);
                EXPECT_GE(t.pixelSize, fullSize(t) / 2) << c.language << ": " << describe(t);
            } else {
                EXPECT_EQ(t.pixelSize, fullSize(t)) << c.language << ": " << describe(t);
            }
        }

    // A long cassette number shrinks, just enough to end a blank before
    // "Cells Lot: ".
    CurrentResult r = patientCassette();
    r.KID = "K000101012";
    const std::vector<PlacedText> texts = layoutPictureTexts(r, "fr", kPicture);
    const auto kid = find(texts, "K000101012");
    const auto lotLabel = find(texts, "Cells Lot: ");
    ASSERT_TRUE(kid && lotLabel);
    EXPECT_LT(kid->pixelSize, fullSize(*kid));
    const double blank =
        QFontMetricsF(pictureFont(fullSize(*kid), kid->style)).horizontalAdvance(' ');
    EXPECT_LT(kid->ink.right() + blank, lotLabel->ink.left());
    EXPECT_EQ(lotLabel->pixelSize, fullSize(*lotLabel)) << "the next text keeps its size";
    const QFontMetricsF larger(pictureFont(kid->pixelSize + 1, kid->style));
    EXPECT_GE(kid->x + larger.tightBoundingRect(kid->text).right() + blank,
              lotLabel->ink.left() - 2)
        << "one size larger would not fit: it shrank no more than needed";
}

TEST(PictureLayout, OnlyAPatientNameIsElidedAndOnlyAtHalfSize) {
    CurrentResult r = patientCassette();
    r.NP = "DE LA ROCHEFOUCAULD-MONTMORENCY-VAN DEN BOSSCHE-DE SCHRIJVER-VERHAEGHE-"
           "D'OULTREMONT DE WEGIMONT ET DE WARFUSEE-LAMBERTYE";
    r.PP = "Anne-Sophie";
    const std::vector<PlacedText> texts = layoutPictureTexts(r, "en", kPicture);
    expectSoundLayout(texts, kPicture, "long name");
    const auto first = find(texts, "Anne-Sophie");
    ASSERT_TRUE(first) << "a first name that fits is drawn whole";
    const PlacedText* last = nullptr;
    for (const PlacedText& t : texts)
        if (t.y == 1)
            last = &t;
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->text.endsWith(kEllipsis)) << describe(*last);
    EXPECT_TRUE(last->text.startsWith("DE LA ROCHEFOUCAULD"));
    EXPECT_EQ(last->pixelSize, (fullSize(*last) + 1) / 2);
    EXPECT_GT(last->ink.right(), kPicture.width() - 14 - 60) << "cut no more than needed";

    // A name that fits at a smaller size shrinks and stays whole.
    r.NP = "VAN DEN HEUVEL-DE SCHRIJVER-VERHAEGHE-DUMONCEAU";
    const auto shrunk = find(layoutPictureTexts(r, "en", kPicture), QString::fromStdString(r.NP));
    ASSERT_TRUE(shrunk);
    EXPECT_LT(shrunk->pixelSize, fullSize(*shrunk));
}

TEST(PictureLayout, ValuesBeyondAnyRealisticLengthStayWholeAndApart) {
    // Not realistic, but nothing may then be cut or overprinted either: an
    // identifier goes on shrinking below half its size.
    CurrentResult r = longestPatient();
    r.KID = std::string(40, '7');
    r.IID = "GELSTATION-NORTH-07A-SPARE-UNIT-BUILDING-C";
    r.PID = std::string(40, '4');
    r.OREQ = "ABO/RH PHENO KELL DUFFY KIDD MNS LEWIS P1 LUTHERAN";
    r.NomTest[0] = "Anti-A very long reagent name";
    r.ResTest[1] = "4+ (mixed field, see note)";
    for (const char* language : {"fr", "nl", "en"}) {
        const std::vector<PlacedText> texts = layoutPictureTexts(r, language, kPicture);
        expectSoundLayout(texts, kPicture, language);
        for (const std::string& value : {r.KID, r.IID, r.PID, r.OREQ, r.ResTest[1]}) {
            const auto t = find(texts, QString::fromStdString(value));
            ASSERT_TRUE(t) << language << ": " << value << " is not drawn whole";
            EXPECT_LT(t->pixelSize, (fullSize(*t) + 1) / 2) << value;
        }
    }
    // A picture too small for a text leaves it out rather than drawing it off.
    const QSize tiny(600, 400);
    expectSoundLayout(layoutPictureTexts(longestPatient(), "fr", tiny), tiny, "small picture");
}

TEST(PictureLayout, WellTextsStayInsideTheirBox) {
    CurrentResult r = longestPatient();
    r.NomTest[1] = "Anti-D Partial";
    r.WidthTest[1] = "20";
    r.ResTest[2] = "4+ mf";
    r.WidthRes[2] = "200"; // starts near the box's right edge
    const std::vector<PlacedText> texts = layoutPictureTexts(r, "fr", kPicture);
    expectSoundLayout(texts, kPicture, "wells");
    for (int c : {1, 2}) {
        const WellColumn box = wellColumn(kPicture.width(), c);
        for (const PlacedText& t : texts) {
            const bool inBox = t.y >= 1098 && t.y <= 1319 && t.x >= box.left - 8 && t.x < box.right;
            EXPECT_TRUE(!inBox || t.ink.right() < box.right - 4) << describe(t);
        }
    }
    const auto grade = find(texts, "4+ mf");
    ASSERT_TRUE(grade);
    EXPECT_LT(grade->pixelSize, fullSize(*grade));
}

// ---- the pixels drawn are where the layout says ----

bool isInk(QRgb pixel) {
    return qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200;
}

// Bounding box of the non-white pixels of `image` within `area`.
QRect inkBox(const QImage& image, const QRect& area) {
    QRect box;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (isInk(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage white(QSize size) {
    return fixtures::plainPhoto(size.width(), size.height(), Qt::white);
}

TEST(PictureLayoutPixels, EachTextInksItsRectangleAndNothingElse) {
    for (const char* language : {"fr", "en", "nl"}) {
        const std::vector<PlacedText> texts =
            layoutPictureTexts(longestPatient(), language, kPicture);
        QImage canvas = white(kPicture);
        for (const PlacedText& t : texts) {
            if (t.ink.isNull())
                continue;
            const QRect around = t.ink.adjusted(-12, -12, 12, 12);
            {
                QPainter painter(&canvas);
                painter.fillRect(around, Qt::white);
                drawPlacedTexts(painter, {t});
            }
            const QRect drawn = inkBox(canvas, around);
            ASSERT_FALSE(drawn.isNull()) << language << ": " << describe(t) << " drew nothing";
            EXPECT_TRUE(t.ink.contains(drawn))
                << language << ": " << describe(t) << " inks outside its rectangle";
            // The rectangle is tight: the ink reaches each of its sides.
            EXPECT_LE(std::abs(drawn.left() - t.ink.left()) + std::abs(drawn.top() - t.ink.top()) +
                          std::abs(drawn.right() - t.ink.right()) +
                          std::abs(drawn.bottom() - t.ink.bottom()),
                      4)
                << language << ": " << describe(t);
        }
    }
}

TEST(PictureLayoutPixels, ComposedPictureShowsEveryHeaderTextWholeAndAlone) {
    // On a plain photograph every header and footer text must look in the
    // picture exactly as it looks drawn alone: nothing overprints it and no
    // neighbour's white cell eats into it.
    for (const char* language : {"fr", "en", "nl"}) {
        CurrentResult r = longestPatient();
        r.field7 = "Q";           // a "Flag: " text without a frame over the edges
        r.PP = "Peggy-Maguy Joy"; // descenders over the white cell of the next row
        const ComposedPicture picture = composePicture(r, language, white(kPicture));
        const QImage& pic = picture.image;
        QImage header = white(kPicture);
        for (const PlacedText& t : picture.texts) {
            if (!t.opaque || t.ink.isNull())
                continue;
            QImage alone = white(kPicture);
            {
                QPainter painter(&alone);
                drawPlacedTexts(painter, {t});
            }
            EXPECT_TRUE(pic.copy(t.ink) == alone.copy(t.ink)) << language << ": " << describe(t);
            QPainter(&header).fillRect(t.ink, Qt::black);
        }
        // Outside the texts' rectangles the header, cassette and validation
        // rows of a plain photograph hold no ink at all.
        for (const QRect& band :
             {QRect(0, 0, kPicture.width(), 262), QRect(0, 2278, kPicture.width(), 90),
              QRect(0, 2738, kPicture.width(), 80)}) {
            int stray = 0;
            QPoint first;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    if (!isInk(header.pixel(x, y)) && isInk(pic.pixel(x, y)) && stray++ == 0)
                        first = QPoint(x, y);
            EXPECT_EQ(stray, 0) << language << ": stray ink from " << first.x() << "," << first.y();
        }
    }
}

} // namespace
} // namespace gelmira
