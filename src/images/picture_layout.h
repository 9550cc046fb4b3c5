#pragma once

#include "results/current_result.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

namespace gelmira {

enum class TextStyle { Regular, Bold, Italic };

// The "Arial" font every picture text is measured and drawn with.
QFont pictureFont(int pixelSize, TextStyle style);

// One text of the picture, where and how it is drawn.
struct PlacedText {
    QString text;       // as drawn; only a patient name may end in "…"
    int x = 0, y = 0;   // top-left corner of its character cell at the asked-for size
    int cellHeight = 0; // the character cell's height the text asks for
    int pixelSize = 0;  // the font size it is drawn at (smaller when shrunk)
    TextStyle style = TextStyle::Regular;
    QColor colour;
    bool opaque = false;   // drawn on white: the cell is whitened first
    bool elidable = false; // a patient name, the one text that may be cut
    double baseline = 0;   // y of its baseline, that of the asked-for size
    QRect ink;             // every pixel the text's ink touches
    QRectF cell;           // the character cell at the drawn size
};

// Where every text of the cassette's picture goes on a picture of `size`:
// header, well boxes, cassette line and validation line, with the labels of
// `language` ("fr", "nl", anything else English). A text keeps its place and
// its size when its ink fits before the next text of its line, inside its well
// box and inside the frame; otherwise it shrinks until it fits, without moving:
// it keeps its left edge and stays on its line's baseline. Below half its size only a patient name
// gives way, elided with "…"; every other text goes on shrinking, because a cut or overprinted
// identifier is worse than a small one. No two texts' ink touch. Texts that are empty (or cannot
// fit at all) are left out. Throws ConversionError for a non-numeric well text offset.
std::vector<PlacedText> layoutPictureTexts(const CurrentResult& current,
                                           const std::string& language, QSize size);

// Draws `texts` as laid out: the cells of opaque texts whitened, then the ink.
void drawPlacedTexts(QPainter& painter, const std::vector<PlacedText>& texts);

} // namespace gelmira
