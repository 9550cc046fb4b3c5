/*
 * Draws synthetic gel-cassette photographs with QPainter: a dark backdrop and card, six tube
 * chambers, a bar-code label on the Vision layout only, and six gel columns whose red cells sit
 * according to each column's grade, then adds per-pixel sensor grain. One seeded Random is passed
 * through the drawing helpers in a fixed order, so a seed and grade set repeat the same draws, and
 * reordering the calls changes the scatter. addNoise starts its own Random from the same seed and
 * writes pixels through scanLine, which needs the painter closed first and a Format_RGB32 image.
 */
#include "cassette_photo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gelmira::demo {

namespace {

class Random {
public:
    // The seed is scrambled by a multiply and add, so that neighbouring seeds start from differing
    // states.
    explicit Random(unsigned seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    // Each call mixes the state by three shift-and-xor steps and returns the new state, so one
    // seed always yields the same sequence.
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Keeps the low 24 bits and divides by 2^24, giving [0, 1): 0xFFFFFF maps to
    // 16777215/16777216, just under 1.
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }

private:
    uint32_t state_;
};

// Adds grain (luminance and a little chroma) like a camera sensor does.
void addNoise(QImage& image, unsigned seed, int amplitude) {
    Random rnd(seed);
    for (int y = 0; y < image.height(); ++y) {
        // Reading rows as QRgb relies on the image being Format_RGB32, as every caller here
        // creates it.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t r = rnd.next();
            // With amplitude 22, the byte 0..255 becomes 0..22, minus 11, so -11..11 added to all
            // three channels.
            const int luma = int(r & 0xFF) * amplitude / 255 - amplitude / 2;
            // The next four bits give -8..7, added to red and subtracted from blue, so the grain
            // tints warm or cool.
            const int chroma = int((r >> 8) & 0x0F) - 8;
            auto clamp = [](int v) { return std::clamp(v, 0, 255); };
            const QRgb p = line[x];
            line[x] = qRgb(clamp(qRed(p) + luma + chroma), clamp(qGreen(p) + luma),
                           clamp(qBlue(p) + luma - chroma));
        }
    }
}

constexpr int kWidth = 1632;

double columnCentre(int c) {
    // With kWidth 1632, each column is 272 px wide: column 0 centres at 136 and column 5 at 1496.
    return kWidth / 6.0 * (c + 0.5);
}

// The card's plastic and the instrument's backdrop behind it.
void drawCard(QPainter& p, const QRect& area) {
    p.fillRect(area, QColor(52, 58, 66));
    QLinearGradient plastic(area.left(), 0, area.right(), 0);
    plastic.setColorAt(0, QColor(200, 204, 208));
    plastic.setColorAt(0.5, QColor(226, 229, 232));
    plastic.setColorAt(1, QColor(196, 200, 205));
    p.setPen(Qt::NoPen);
    p.setBrush(plastic);
    // The card sits 18 px in from each side and reaches 40 px beyond the area's top and bottom, so
    // its rounded corners fall outside and the card runs off the picture vertically.
    p.drawRoundedRect(QRectF(18, area.top() - 40, kWidth - 36, area.height() + 80), 30, 30);
}

// Upper part of the six microtubes: the reaction chambers with serum and cells.
void drawChambers(QPainter& p, int top, int bottom, Random& rnd) {
    for (int c = 0; c < 6; ++c) {
        const double x = columnCentre(c);
        QPainterPath tube;
        tube.moveTo(x - 88, top);
        tube.lineTo(x + 88, top);
        tube.lineTo(x + 88, bottom - 160);
        tube.lineTo(x + 34, bottom);
        tube.lineTo(x - 34, bottom);
        // The tube is 176 px wide and narrows over its last 160 px to 68 px at the bottom.
        tube.lineTo(x - 88, bottom - 160);
        tube.closeSubpath();
        QLinearGradient glass(x - 88, 0, x + 88, 0);
        glass.setColorAt(0, QColor(170, 178, 186));
        glass.setColorAt(0.3, QColor(238, 240, 242));
        glass.setColorAt(1, QColor(160, 168, 176));
        p.setPen(QPen(QColor(120, 126, 134), 4));
        p.setBrush(glass);
        p.drawPath(tube);
        // Serum and cells waiting above the gel: pinkish liquid.
        const double level = top + (bottom - top) * (0.45 + 0.05 * rnd.unit());
        QPainterPath below;
        below.addRect(QRectF(x - 90, level, 180, bottom - level + 5));
        QLinearGradient pink(0, level, 0, bottom);
        pink.setColorAt(0, QColor(236, 170, 160));
        pink.setColorAt(1, QColor(210, 120, 110));
        p.setPen(Qt::NoPen);
        p.setBrush(pink);
        // The rectangle is slightly wider than the tube, so intersecting keeps the liquid inside
        // the tube's outline.
        p.drawPath(tube.intersected(below));
    }
}

// The gel columns with the red cells where the reaction left them.
void drawGelColumns(QPainter& p, int top, int bottom, const ColumnGrades& grades, Random& rnd) {
    // The gel starts an eighth of the way down; for visionPhoto (1480 to 2380) that is 1592.
    const int gelTop = top + (bottom - top) / 8;
    for (int c = 0; c < 6; ++c) {
        const double x = columnCentre(c);
        const QRectF column(x - 38, top, 76, bottom - top);
        QLinearGradient glass(column.left(), 0, column.right(), 0);
        glass.setColorAt(0, QColor(150, 156, 162));
        glass.setColorAt(0.35, QColor(236, 236, 232));
        glass.setColorAt(1, QColor(146, 152, 160));
        p.setPen(QPen(QColor(110, 116, 124), 4));
        p.setBrush(glass);
        p.drawRoundedRect(column, 36, 36);
        // Gel: translucent beige.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(228, 214, 176));
        p.drawRoundedRect(QRectF(x - 30, gelTop, 60, bottom - gelTop - 10), 28, 28);

        // Grades outside 0..4 are clamped rather than rejected.
        const int grade = std::clamp(grades[size_t(c)], 0, 4);
        // For visionPhoto this is 2380 - 1592 - 50 = 738 px.
        const double gelHeight = bottom - gelTop - 50;
        auto blob = [&](double cx, double cy, double rx, double ry, int alpha) {
            QRadialGradient red(cx, cy, std::max(rx, ry));
            red.setColorAt(0, QColor(150, 18, 24, alpha));
            red.setColorAt(0.7, QColor(176, 30, 34, alpha * 3 / 4));
            // The gradient fades to transparent at the rim, so overlapping blobs blend without
            // hard edges.
            red.setColorAt(1, QColor(190, 60, 60, 0));
            p.setBrush(red);
            p.drawEllipse(QPointF(cx, cy), rx, ry);
        };
        if (grade == 0) {
            // Negative: every cell went through, a button at the bottom.
            blob(x, bottom - 44, 28, 20, 255);
        } else if (grade == 4) {
            // Strong positive: a band on top of the gel.
            blob(x, gelTop + 14, 30, 16, 255);
        } else {
            // Agglutinates spread through the gel, more near the top for
            // higher grades, and a smaller button for what went through.
            const int clumps = 14 + grade * 10;
            for (int i = 0; i < clumps; ++i) {
                // The exponent grows with the grade (1.1 for grade 1, 2.1 for grade 3), pushing
                // draws towards 0, i.e. the gel top.
                const double depth = std::pow(rnd.unit(), 0.6 + grade * 0.5);
                // The spread shrinks with the grade: grade 3 keeps clumps within 46 percent of the
                // gel height.
                const double cy = gelTop + 12 + depth * gelHeight * (1.0 - grade * 0.18);
                blob(x + (rnd.unit() - 0.5) * 36, cy, 6 + rnd.unit() * 6, 4 + rnd.unit() * 4, 220);
            }
            // The button shrinks with the grade: 19 x 13 for grade 1, 9 x 7 for grade 3.
            blob(x, bottom - 44, 24 - grade * 5, 16 - grade * 3, 200);
        }
    }
}

// Printed label with a bar code, between the two views.
void drawLabel(QPainter& p, int top, int bottom, Random& rnd) {
    const QRectF label(120, top + 40, kWidth - 240, bottom - top - 80);
    p.setPen(QPen(QColor(150, 150, 150), 3));
    p.setBrush(QColor(246, 246, 240));
    p.drawRect(label);
    double x = label.left() + 60;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 25, 25));
    while (x < label.right() - 60) {
        // Bars are 4 to 16 px wide and gaps 4 to 12 px, in steps of 4; drawing stops once a bar
        // would start within 60 px of the label's right edge.
        const double w = 4 + (rnd.next() % 4) * 4;
        p.drawRect(QRectF(x, label.top() + 50, w, label.height() * 0.45));
        x += w + 4 + (rnd.next() % 3) * 4;
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(54);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRectF(label.left(), label.top() + label.height() * 0.6, label.width(),
                      label.height() * 0.35),
               Qt::AlignCenter, QStringLiteral("LISS/Coombs  50123456  LOT 45021"));
}

} // namespace

QImage visionPhoto(const ColumnGrades& grades, unsigned seed) {
    QImage photo(kWidth, 2818, QImage::Format_RGB32);
    Random rnd(seed);
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing);
        drawCard(p, photo.rect());
        drawChambers(p, 100, 874, rnd);
        drawLabel(p, 900, 1440, rnd);
        // The order card, chambers, label, gel decides which random draws each part gets.
        drawGelColumns(p, 1480, 2380, grades, rnd);
    }
    addNoise(photo, seed, 22);
    return photo;
}

QImage autovuePhoto(const ColumnGrades& grades, unsigned seed) {
    QImage photo(kWidth, 1536, QImage::Format_RGB32);
    Random rnd(seed);
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing);
        drawCard(p, photo.rect());
        drawChambers(p, 40, 760, rnd);
        drawGelColumns(p, 790, 1510, grades, rnd);
    }
    addNoise(photo, seed, 22);
    return photo;
}

QImage noisePhoto(int width, int height, unsigned seed) {
    QImage photo(width, height, QImage::Format_RGB32);
    photo.fill(QColor(128, 120, 110));
    // Amplitude 120 gives luma steps of -60..60 around the flat grey, far grainier than the
    // cassette photos.
    addNoise(photo, seed, 120);
    return photo;
}

} // namespace gelmira::demo
