#include "images/picture.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPolygon>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace gelmira {

namespace {

// Rows of the three well boxes (top, bottom) and of the grey empty-well column.
constexpr int kNameRowTop = 1076, kNameRowBottom = 1179;
constexpr int kGradeRowTop = 1186, kGradeRowBottom = 1289;
constexpr int kSecondRowTop = 1297, kSecondRowBottom = 1400;
constexpr int kEmptyWellTop = 260, kEmptyWellBottom = 2278;

// The rectangle (left, top, right, bottom) covers columns left to right - 1 and
// rows top to bottom - 1; its outline runs along its outermost pixels.
QRectF coveredRect(int left, int top, int right, int bottom) {
    return QRectF(left, top, right - left - 1, bottom - top - 1);
}

std::string part(const std::string& text, size_t from, size_t count) {
    return from < text.size() ? text.substr(from, count) : std::string();
}

// One operation of the bands step: a copy of source rows [srcTop, srcTop +
// srcRows) onto picture rows [top, top + rows), scaled vertically, or a white
// fill of picture rows [top, top + rows).
struct BandOp {
    bool fill;
    int srcTop, srcRows;
    int top, rows;
};

// In their order; later operations overwrite earlier ones.
constexpr std::array<BandOp, 7> kBands{{
    {false, 0, 875, 200, 875},      // rows 0-874 -> 200-1074
    {false, 875, 533, 2278, 540},   // rows 875-1407 -> 2278-2817
    {false, 1460, 940, 1368, 1010}, // rows 1460-2399 -> 1368-2377
    {true, 0, 0, 0, 260},           // white 0-259
    {true, 0, 0, 1075, 333},        // white 1075-1407
    {true, 0, 0, 2278, 90},         // white 2278-2367
    {true, 0, 0, 2738, 150},        // white 2738-2887
}};

constexpr int kWhiteRow = -1;

void drawWellBoxes(QPainter& painter, const CurrentResult& current, int width) {
    painter.setBackgroundMode(Qt::TransparentMode);
    const QPen thick(Qt::black, 5);
    // The very first box is outlined with the picture's initial pen.
    painter.setPen(QPen(Qt::black, 1));
    auto box = [&](int left, int top, int right, int bottom, const QColor& fill) {
        painter.setBrush(fill);
        painter.drawRoundedRect(coveredRect(left, top, right, bottom), 25, 25);
        painter.setPen(thick);
    };
    for (int c = 0; c < 6; ++c) {
        const WellColumn col = wellColumn(width, c);
        box(col.left, kNameRowTop, col.right, kNameRowBottom, colourFromText(current.ColorTest[c]));
        box(col.left, kGradeRowTop, col.right, kGradeRowBottom, Qt::white);
        box(col.left, kSecondRowTop, col.rightRow3, kSecondRowBottom,
            current.ComTest[c].empty() ? QColor(Qt::white) : picture_colour::red);
    }
}

void drawEmptyWells(QPainter& painter, const CurrentResult& current, int width) {
    const double S = width / 6.0;
    painter.setPen(QPen(Qt::black, 5));
    painter.setBrush(picture_colour::menuGrey);
    for (int c = 0; c < 6; ++c) {
        if (!current.NomTest[c].empty())
            continue;
        const int left = c == 0 ? 5 : roundHalfEven(S * c) + 8;
        const int right = c == 0 ? roundHalfEven(S) : roundHalfEven(S) * (c + 1) - 4;
        painter.drawRect(coveredRect(left, kEmptyWellTop, right, kEmptyWellBottom));
    }
}

void drawFrame(QPainter& painter, PictureFrame frame, int w, int h) {
    if (frame == PictureFrame::None)
        return;
    painter.setPen(QPen(frame == PictureFrame::Gold ? picture_colour::gold : picture_colour::red,
                        18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPoint corners[] = {{5, 5}, {5, h - 5}, {w - 5, h - 5}, {w - 5, 5}, {5, 5}};
    painter.drawPolyline(corners, 5);
}

} // namespace

int roundHalfEven(double x) {
    // The default floating-point rounding mode rounds halves to even.
    return int(std::nearbyint(x));
}

bool isQcResult(const CurrentResult& current) {
    if (containsText(current.OREQ, "QC"))
        return true;
    const std::string& oid = current.OID;
    return containsText(oid, "QC") && oid.size() == 14 && oid.find(' ') == std::string::npos &&
           oid.find('-') == std::string::npos;
}

PictureFrame frameFor(const std::string& field7) {
    if (field7.empty())
        return PictureFrame::None;
    if (field7 == "P")
        return PictureFrame::Gold;
    if (field7.find_first_of("MXICR") != std::string::npos)
        return PictureFrame::Red;
    return PictureFrame::None;
}

ResultDate splitResultDate(const std::string& RDT) {
    const std::string year = part(RDT, 0, 4), month = part(RDT, 4, 2), day = part(RDT, 6, 2);
    const std::string hour = part(RDT, 8, 2), minute = part(RDT, 10, 2), second = part(RDT, 12, 2);
    return {day + "/" + month + "/" + year, hour + ":" + minute + ":" + second};
}

CassetteLine cassetteLine(const CurrentResult& current) {
    CassetteLine line;
    const bool titration = containsText(current.OREQ, "TITRATION");
    for (int i = 0; i < 6; ++i) {
        if (!current.Cell[i].empty()) {
            line.CTYP = current.Cell[i];
            line.CLOTLABEL = "Cells Lot: ";
        }
        if (!current.Cellot[i].empty())
            line.CLOT = titration ? current.Cellot[i] + " c:" + current.WellNum : current.Cellot[i];
    }
    std::string& t = line.CTYP;
    if (containsText(t, "Surg"))
        t = "8SS";
    if (containsText(t, "C Cell"))
        t = "R8C";
    if (containsText(t, "C Enz"))
        t = "R8E";
    if (containsText(t, "Anti-Dwk")) {
        t = "Anti-Dwk";
        line.CLOTLABEL = "Reag. Lot: ";
    }
    if ((containsText(t, "A1") || containsText(t, "B")) && !containsText(t, "BLISS"))
        t = "8A";
    if (containsText(t, "BLISS")) {
        t.clear();
        line.CLOTLABEL = "BLISS: ";
    }
    return line;
}

WellColumn wellColumn(int width, int c) {
    const double S = width / 6.0;
    if (c == 0)
        return {5, roundHalfEven(S - 6), roundHalfEven(S - 5)};
    const int right = roundHalfEven(S) * (c + 1) - 4;
    return {roundHalfEven(S * c) + 8, right, right};
}

QColor colourFromText(const std::string& text) {
    const std::string t = trim(text);
    bool ok = false;
    uint value = 0;
    if (!t.empty() && t[0] == '$')
        value = QString::fromLatin1(t.data() + 1, qsizetype(t.size() - 1)).toUInt(&ok, 16);
    else
        value = QString::fromLatin1(t.data(), qsizetype(t.size())).toUInt(&ok, 10);
    if (!ok)
        throw ConversionError("'" + text + "' is not a valid integer value");
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

int pixelSizeForCellHeight(int cellHeight, bool bold, bool italic) {
    // Cell height over em size per style, measured once on a large size.
    static const std::array<double, 4> ratios = [] {
        std::array<double, 4> r{};
        for (int style = 0; style < 4; ++style) {
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(1000);
            font.setBold(style & 1);
            font.setItalic(style & 2);
            const QFontMetricsF metrics(font);
            const double ratio = (metrics.ascent() + metrics.descent()) / 1000.0;
            r[size_t(style)] = ratio > 0 ? ratio : 1.0;
        }
        return r;
    }();
    const double ratio = ratios[size_t((bold ? 1 : 0) + (italic ? 2 : 0))];
    return std::max(1, int(std::lround(cellHeight / ratio)));
}

namespace {

// The photograph row every picture row shows after the band operations, or
// kWhiteRow.
std::vector<int> bandSources(int h) {
    std::vector<int> sources(size_t(std::max(h, 0)));
    for (int y = 0; y < h; ++y) {
        // The picture starts as a copy of the photograph; the last band
        // operation that covers row y decides where it comes from.
        int src = y;
        for (const BandOp& op : kBands) {
            if (y < op.top || y >= op.top + op.rows)
                continue;
            if (op.fill) {
                src = kWhiteRow;
                continue;
            }
            // Nearest source row for the centre of the picture row; source
            // rows beyond the photograph leave the row as it is.
            const int from =
                op.srcTop + int((2LL * (y - op.top) + 1) * op.srcRows / (2LL * op.rows));
            if (from < h)
                src = from;
        }
        sources[size_t(y)] = src;
    }
    return sources;
}

void setRow(QImage& image, int y, const uchar* from) {
    const size_t rowBytes = size_t(image.width()) * 4;
    if (from)
        std::memcpy(image.scanLine(y), from, rowBytes);
    else
        std::memset(image.scanLine(y), 0xFF, rowBytes);
}

// The band operations done on the photograph's own rows, so that composing
// needs no second picture in memory. A row is overwritten only once every
// row that shows its original content has been written; rows that show one
// another in a ring go through one saved row.
void bandInPlace(QImage& image) {
    const int h = image.height();
    const std::vector<int> src = bandSources(h);
    auto moves = [&](int y) { return src[size_t(y)] != y; };
    std::vector<int> readers(size_t(h), 0);
    for (int y = 0; y < h; ++y)
        if (moves(y) && src[size_t(y)] != kWhiteRow)
            ++readers[size_t(src[size_t(y)])];
    std::vector<char> done(size_t(h), 0);
    std::vector<int> ready;
    for (int y = 0; y < h; ++y)
        if (moves(y) && readers[size_t(y)] == 0)
            ready.push_back(y);
    const uchar* bits = image.bits(); // detaches once, before any row pointer is taken
    const qsizetype stride = image.bytesPerLine();
    auto rowOf = [&](int y) { return y == kWhiteRow ? nullptr : bits + stride * y; };
    while (!ready.empty()) {
        const int y = ready.back();
        ready.pop_back();
        const int from = src[size_t(y)];
        setRow(image, y, rowOf(from));
        done[size_t(y)] = 1;
        if (from != kWhiteRow && --readers[size_t(from)] == 0 && moves(from) && !done[size_t(from)])
            ready.push_back(from);
    }
    // What is left are rings: each row shows the next one's original.
    std::vector<uchar> saved(size_t(image.width()) * 4);
    for (int first = 0; first < h; ++first) {
        if (!moves(first) || done[size_t(first)])
            continue;
        std::memcpy(saved.data(), rowOf(first), saved.size());
        for (int y = first;;) {
            const int from = src[size_t(y)];
            done[size_t(y)] = 1;
            if (from == first) {
                setRow(image, y, saved.data());
                break;
            }
            setRow(image, y, rowOf(from));
            y = from;
        }
    }
}

} // namespace

QImage bandedPicture(QImage photograph) {
    QImage image = std::move(photograph);
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        throw GelmiraError("The photograph is empty");
    bandInPlace(image);
    return image;
}

ComposedPicture composePicture(const CurrentResult& current, const std::string& language,
                               QImage photograph) {
    ComposedPicture out;
    out.image = bandedPicture(std::move(photograph));
    const int w = out.image.width(), h = out.image.height();
    const ResultDate when = splitResultDate(current.RDT);
    out.RDText = when.date + " " + when.time;
    const CassetteLine line = cassetteLine(current);
    out.CTYP = line.CTYP;
    out.CLOT = line.CLOT;
    out.CLOTLABEL = line.CLOTLABEL;
    out.Validant = current.field11;
    out.texts = layoutPictureTexts(current, language, out.image.size());

    QPainter painter(&out.image);
    drawWellBoxes(painter, current, w);
    drawPlacedTexts(painter, out.texts);
    drawEmptyWells(painter, current, w);
    drawFrame(painter, frameFor(current.field7), w, h);
    painter.end();
    return out;
}

QImage loadPicture(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    QImage image = reader.read();
    if (image.isNull())
        throw GelmiraError("Cannot read the picture " + file.string() + ": " +
                           reader.errorString().toStdString());
    return image;
}

QByteArray encodeJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (image.isNull() || !writer.write(image))
        throw GelmiraError("Cannot encode the picture as JPEG: " +
                           writer.errorString().toStdString());
    return bytes;
}

} // namespace gelmira
