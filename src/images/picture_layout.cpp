#include "images/picture_layout.h"

#include "images/picture.h"
#include "platform/text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

namespace gelmira {

namespace {

// Header and footer texts are 72 pixels high; well names 52, or 35 when long.
constexpr int kHeaderHeight = 72;
constexpr int kWellTextHeight = 52;
constexpr int kLongWellTextHeight = 35;

// The frame (18 pixels wide along a path 5 pixels in) covers the outer 14
// pixels of a flagged picture; no text ends under it, flagged or not.
constexpr int kFrameCover = 14;

// The well boxes' outline is 5 pixels wide along the box's last column.
constexpr int kBoxOutlineInside = 4;

const QString kEllipsis = QStringLiteral("\u2026");

// A text as the picture asks for it, before it is fitted.
struct TextRequest {
    QString text;
    int x, y, cellHeight;
    TextStyle style;
    QColor colour;
    bool opaque;
    bool elidable;
    int rightLimit;      // its ink ends before this column (well box, frame)
    int fullSize = 0;    // font size of the asked-for cell height
    double baseline = 0; // of the full-size text; a smaller one stays on it
};

// Clear columns between the ink of a text and the ink of the next one on its
// line. A label runs up to its value as the header spaces them (6 on a 72-pixel
// line, "Sex:" and its value); any other text ends at least a blank before the
// next, so that a value never reads as one word with the next label.
int gapToNext(const TextRequest& r) {
    const QString text = r.text.trimmed();
    if (text.endsWith(u':') || text.endsWith(u'\u00B0'))
        return std::max(2, r.cellHeight / 12);
    return int(std::ceil(QFontMetricsF(pictureFont(r.fullSize, r.style)).horizontalAdvance(u' ')));
}

PlacedText measured(const TextRequest& r, int pixelSize, const QString& text) {
    PlacedText t;
    t.text = text;
    t.x = r.x;
    t.y = r.y;
    t.cellHeight = r.cellHeight;
    t.pixelSize = pixelSize;
    t.style = r.style;
    t.colour = r.colour;
    t.opaque = r.opaque;
    t.elidable = r.elidable;
    const QFontMetricsF metrics(pictureFont(pixelSize, r.style));
    t.baseline = r.baseline;
    t.cell = QRectF(r.x, r.baseline - metrics.ascent(), metrics.horizontalAdvance(text),
                    metrics.ascent() + metrics.descent());
    // Blanks have no ink, but a tight rectangle would still reach over them.
    qsizetype first = 0, end = text.size();
    while (first < end && text[first].isSpace())
        ++first;
    while (end > first && text[end - 1].isSpace())
        --end;
    const QRectF ink = metrics.tightBoundingRect(text.mid(first, end - first));
    if (!ink.isEmpty())
        t.ink = ink.translated(r.x + metrics.horizontalAdvance(text.left(first)), t.baseline)
                    .toAlignedRect();
    return t;
}

// Fits the texts of one picture one at a time; each is checked against the
// ink of those already placed.
class Fitter {
public:
    explicit Fitter(QSize size) : picture_(0, 0, size.width(), size.height()) {}

    // Places `r` with its ink ending before `limit` (exclusive), at the largest
    // size that fits; returns the text placed, or nullptr when it cannot be
    // placed at all.
    const PlacedText* place(const TextRequest& r, int limit) {
        const int full = r.fullSize;
        const int half = std::max(1, (full + 1) / 2);
        PlacedText t = measured(r, full, r.text);
        if (fits(t, limit))
            return keep(std::move(t));
        // Width is nearly proportional to size: start from the size that
        // would just fit and correct by single steps, which hinting needs.
        int size = full - 1;
        if (!t.ink.isNull() && t.ink.right() >= limit && t.ink.width() > 0)
            size = std::clamp(int(full * double(limit - r.x) / (t.ink.right() + 1 - r.x)), 1,
                              full - 1);
        const int floor = r.elidable ? half : 1;
        size = std::max(size, floor);
        t = measured(r, size, r.text);
        if (fits(t, limit)) {
            for (; size + 1 < full; ++size) {
                PlacedText larger = measured(r, size + 1, r.text);
                if (!fits(larger, limit))
                    break;
                t = std::move(larger);
            }
            return keep(std::move(t));
        }
        for (--size; size >= floor; --size) {
            t = measured(r, size, r.text);
            if (fits(t, limit))
                return keep(std::move(t));
        }
        if (r.elidable)
            return placeElided(r, half, limit);
        return nullptr;
    }

    std::vector<PlacedText> take() {
        std::stable_sort(placed_.begin(), placed_.end(), [](const auto& a, const auto& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        return std::move(placed_);
    }

private:
    // A patient name at its smallest size, cut from the right until it fits.
    const PlacedText* placeElided(const TextRequest& r, int size, int limit) {
        for (qsizetype keepChars = r.text.size() - 1; keepChars >= 0; --keepChars) {
            const QString shown = r.text.left(keepChars).trimmed() + kEllipsis;
            PlacedText t = measured(r, size, shown);
            if (fits(t, limit))
                return keep(std::move(t));
        }
        return nullptr;
    }

    bool fits(const PlacedText& t, int limit) const {
        if (t.ink.isNull())
            return true;
        if (t.ink.right() >= limit || !picture_.contains(t.ink))
            return false;
        // One clear pixel at least between two texts' ink.
        const QRect around = t.ink.adjusted(-1, -1, 1, 1);
        return std::none_of(placed_.begin(), placed_.end(),
                            [&](const PlacedText& p) { return around.intersects(p.ink); });
    }

    const PlacedText* keep(PlacedText t) {
        placed_.push_back(std::move(t));
        return &placed_.back();
    }

    QRect picture_;
    std::vector<PlacedText> placed_;
};

class Requests {
public:
    explicit Requests(int width) : frameLimit_(width - kFrameCover) {}

    void header(int x, int y, const QString& text, TextStyle style,
                const QColor& colour = picture_colour::navy) {
        add({text, x, y, kHeaderHeight, style, colour, true, false, frameLimit_});
    }
    void header(int x, int y, const std::string& bytes, TextStyle style) {
        header(x, y, decodeText(bytes), style);
    }
    void patientName(int x, int y, const std::string& bytes) {
        add({decodeText(bytes), x, y, kHeaderHeight, TextStyle::Bold, picture_colour::navy, true,
             true, frameLimit_});
    }
    void well(int x, int y, const std::string& bytes, int cellHeight, int boxRight) {
        add({decodeText(bytes), x, y, cellHeight, TextStyle::Regular, picture_colour::navy, false,
             false, std::min(frameLimit_, boxRight - kBoxOutlineInside)});
    }

    const std::vector<TextRequest>& all() const { return requests_; }

private:
    void add(TextRequest r) {
        if (r.text.isEmpty())
            return;
        r.fullSize = pixelSizeForCellHeight(r.cellHeight, r.style == TextStyle::Bold,
                                            r.style == TextStyle::Italic);
        r.baseline = r.y + QFontMetricsF(pictureFont(r.fullSize, r.style)).ascent();
        requests_.push_back(std::move(r));
    }

    int frameLimit_;
    std::vector<TextRequest> requests_;
};

void requestHeaderAndFooter(Requests& add, const CurrentResult& current,
                            const std::string& language) {
    using enum TextStyle;
    const bool qc = isQcResult(current);
    if (qc) {
        add.header(10, 1, QStringLiteral("QC Tube:"), Regular);
        add.header(10, 63, QStringLiteral("QC Lot:"), Regular);
        add.header(10, 126, QStringLiteral("Peremption:"), Regular);
        add.header(10, 189, QStringLiteral("SID: "), Regular);
        add.header(10, 2736, QStringLiteral("Validation:"), Regular);
    } else {
        const bool fr = language == "fr";
        const bool nl = language == "nl";
        add.header(10, 126, QStringLiteral("PID:"), Regular);
        add.header(800, 126, QStringLiteral("SID: "), Regular);
        add.header(800, 189, QStringLiteral("RES: "), Regular);
        add.header(10, 189,
                   fr   ? QStringLiteral("Date N.:")
                   : nl ? QStringLiteral("Geb.datum:")
                        : QStringLiteral("Birth date:"),
                   Regular);
        add.header(nl ? 555 : 575, 189, nl ? QStringLiteral("Gesl.:") : QStringLiteral("Sex:"),
                   Regular);
        add.header(10, 2736, nl ? QStringLiteral("Validatie:") : QStringLiteral("Validation:"),
                   Regular);
    }
    add.header(10, 2288, QString::fromUtf8("Cass N\u00B0"), Regular);
    add.header(1170, 2288, QStringLiteral("Instr: "), Regular);

    const ResultDate when = splitResultDate(current.RDT);
    if (qc) {
        // The QC picture's "RES: " is bold only: one text per place.
        add.header(800, 189, QStringLiteral("RES: "), Bold);
        add.header(400, 1, current.QCTube, Bold);
        add.header(800, 63, current.OREQ, Italic);
        add.header(980, 189, when.date, Regular);
        add.header(1320, 189, when.time, Regular);
        add.header(400, 63, current.QCLot, Bold);
        add.header(400, 126, current.QCperdate, Bold);
        add.header(150, 189, current.OID, Bold);
    } else {
        add.patientName(10, 1, current.NP);
        add.header(800, 63, current.OREQ, Italic);
        add.header(980, 189, when.date, Regular);
        add.header(1320, 189, when.time, Regular);
        add.patientName(10, 63, current.PP);
        add.header(150, 126, current.PID, Bold);
        add.header(950, 126, current.OID, Bold);
        add.header(250, 189, current.BD, Bold);
        add.header(700, 189, current.SX, Bold);
    }
    add.header(250, 2288, current.KID, Bold);

    const CassetteLine line = cassetteLine(current);
    add.header(line.CLOTLABEL == "BLISS: " ? 570 : 490, 2288, line.CLOTLABEL, Regular);
    add.header(790, 2288, line.CTYP + line.CLOT, Bold);
    add.header(1315, 2288, current.IID, Bold);

    add.header(330, 2736, current.field11, Bold);
    if (!current.field7.empty())
        add.header(900, 2736, "Flag: " + current.field7, Bold);
    add.header(1230, 2736, QString::fromLatin1(kPictureWebAddress), Italic,
               picture_colour::highlight);
}

void requestWellTexts(Requests& add, const CurrentResult& current, int width) {
    const double S = width / 6.0;
    int height = kWellTextHeight;
    for (int c = 0; c < 6; ++c) {
        height = decodeText(current.NomTest[c]).size() > 10 ? kLongWellTextHeight : kWellTextHeight;
        add.well(roundHalfEven(S * c) + toInt(current.WidthTest[c]), 1098, current.NomTest[c],
                 height, wellColumn(width, c).right);
    }
    // Grades and second grades keep the height chosen for the sixth name.
    for (int c = 0; c < 6; ++c) {
        const WellColumn column = wellColumn(width, c);
        add.well(roundHalfEven(S * c) + toInt(current.WidthRes[c]), 1206, current.ResTest[c],
                 height, column.right);
        add.well(roundHalfEven(S * c) + toInt(current.WidthCom[c]), 1319, current.ComTest[c],
                 height, column.rightRow3);
    }
}

} // namespace

QFont pictureFont(int pixelSize, TextStyle style) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, pixelSize));
    font.setBold(style == TextStyle::Bold);
    font.setItalic(style == TextStyle::Italic);
    return font;
}

void drawPlacedTexts(QPainter& painter, const std::vector<PlacedText>& texts) {
    // Every white cell first, then the ink: no cell whitens a neighbour's ink.
    for (const PlacedText& t : texts)
        if (t.opaque)
            painter.fillRect(t.cell, Qt::white);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (const PlacedText& t : texts) {
        painter.setFont(pictureFont(t.pixelSize, t.style));
        painter.setPen(t.colour);
        painter.drawText(QPointF(t.x, t.baseline), t.text);
    }
}

std::vector<PlacedText> layoutPictureTexts(const CurrentResult& current,
                                           const std::string& language, QSize size) {
    Requests requests(size.width());
    requestHeaderAndFooter(requests, current, language);
    requestWellTexts(requests, current, size.width());

    // Lines from the top; on a line from the right, so that each text knows
    // where the ink of the next one starts.
    std::map<int, std::vector<const TextRequest*>> lines;
    for (const TextRequest& r : requests.all())
        lines[r.y].push_back(&r);
    Fitter fitter(size);
    for (auto& [top, line] : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const TextRequest* a, const TextRequest* b) { return a->x > b->x; });
        int nextInk = size.width(); // where the ink on the right starts
        for (const TextRequest* r : line) {
            const int limit = std::min(r->rightLimit, nextInk - gapToNext(*r));
            const PlacedText* placed = fitter.place(*r, limit);
            if (placed && !placed->ink.isNull())
                nextInk = std::min(nextInk, placed->ink.left());
        }
    }
    return fitter.take();
}

} // namespace gelmira
