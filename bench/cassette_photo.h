#pragma once

#include <QImage>
#include <array>

namespace gelmira::demo {

// Reaction in one gel column: 0 (cells at the bottom) to 4 (a band on top).
using ColumnGrades = std::array<int, 6>;

// A synthetic but realistic photograph of a gel cassette as a Vision
// analyser takes it: 1632 x 2818, the column tops in the upper part, a label
// in the middle, the gel columns with their red-cell buttons in the lower
// part, with sensor noise. `seed` varies the noise and the cell scatter.
QImage visionPhoto(const ColumnGrades& grades, unsigned seed = 1);

// The same cassette as an Autovue analyser shoots it: 1632 x 1536, the column
// tops in rows 0-767 and the gel columns in rows 768-1535.
QImage autovuePhoto(const ColumnGrades& grades, unsigned seed = 1);

// Pure noise texture of the given size, for measuring codecs on photo-like data.
QImage noisePhoto(int width, int height, unsigned seed = 1);

} // namespace gelmira::demo
