#pragma once

#include "images/picture_layout.h"
#include "results/current_result.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// The annotated picture of one cassette and the values the filing and the
// later steps read from it.
struct ComposedPicture {
    QImage image;
    std::string RDText;                // date text and time text of RDT joined by a blank
    std::string CTYP, CLOT, CLOTLABEL; // cassette line
    std::string Validant;              // printed validation text (field11)
    std::vector<PlacedText> texts;     // every text drawn, as laid out
};

enum class PictureFrame { None, Gold, Red };

// The colours the picture uses.
namespace picture_colour {
inline const QColor navy{0, 0, 128};
inline const QColor gold{255, 215, 0};
inline const QColor red{255, 0, 0};
inline const QColor menuGrey{240, 240, 240}; // wells without a test
inline const QColor highlight{0, 120, 215};  // the web address
} // namespace picture_colour

// The address printed at the end of the validation line.
inline constexpr const char* kPictureWebAddress = "gelmira.local";

// A QC result: OREQ contains "QC", or OID contains "QC", is exactly 14
// characters long and holds neither a blank nor "-".
bool isQcResult(const CurrentResult& current);

// The frame that the instrument's flag letters ask for: "P" alone is gold; any
// of M, X, I, C, R is red; anything else, or no flags, gives no frame.
PictureFrame frameFor(const std::string& field7);

// RDT (yyyyMMddhhmmss) as the day/month/year and hour:minute:second texts; a
// short RDT gives the parts it has.
struct ResultDate {
    std::string date, time;
};
ResultDate splitResultDate(const std::string& RDT);

// Cell type, lot and lot label of the cassette line.
struct CassetteLine {
    std::string CTYP, CLOT, CLOTLABEL;
};
CassetteLine cassetteLine(const CurrentResult& current);

// Horizontal edges of well column c (0..5) on a picture `width` pixels wide:
// left, right of the name and grade boxes, right of the second-grade box.
struct WellColumn {
    int left, right, rightRow3;
};
WellColumn wellColumn(int width, int c);

// Nearest integer, halves to the even neighbour.
int roundHalfEven(double x);

// "$BBGGRR" (blue byte first) or a decimal number in the same byte order.
// Throws ConversionError for anything else.
QColor colourFromText(const std::string& text);

// Pixel size of an "Arial" font whose character cell (ascent + descent) is
// `cellHeight` pixels high.
int pixelSizeForCellHeight(int cellHeight, bool bold, bool italic);

// Draws the annotated picture of the cassette `current` describes on the
// photograph: bands, header and footer, well boxes and texts, grey columns of
// wells without a test, frame. `language` is "fr", "nl" or anything else
// (English). Throws ConversionError for a non-numeric text offset or colour.
// A photograph handed over (moved in) is drawn on in place, so composing
// needs no second picture in memory; a shared one is copied first.
ComposedPicture composePicture(const CurrentResult& current, const std::string& language,
                               QImage photograph);

// The bands step alone: the photograph's bands moved to make room for the
// header, the well boxes and the cassette line (in place, like composePicture).
QImage bandedPicture(QImage photograph);

// Decodes a picture file (BMP or JPEG). Throws GelmiraError naming the file.
QImage loadPicture(const std::filesystem::path& file);

// JPEG, quality 90, baseline, colour. Throws GelmiraError when encoding fails.
QByteArray encodeJpeg(const QImage& image);

} // namespace gelmira
