#pragma once

#include "results/current_result.h"

#include <QImage>

namespace gelmira::test {

// A photograph whose every row has its own colour, so a picture row tells which
// photograph row it came from.
inline QRgb rowColour(int y) {
    return qRgb(40 + (y % 8) * 25, (y / 8) % 256, 60 + (y / 2048) * 120);
}

inline QImage rowCodedPhoto(int width = 1632, int height = 2818) {
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        std::fill(line, line + width, rowColour(y));
    }
    return photo;
}

// The photograph row whose colour `pixel` has, or -1.
inline int photoRowOf(QRgb pixel, int height = 2818) {
    for (int y = 0; y < height; ++y)
        if (rowColour(y) == (pixel & 0xFFFFFF) + 0xFF000000u)
            return y;
    return -1;
}

// A patient cassette with six graded wells as the interpretation leaves it.
inline CurrentResult patientCassette() {
    CurrentResult r;
    r.IID = "VISION01";
    r.PID = "P1234567";
    r.NP = "DUPONT";
    r.PP = "Marie";
    r.BD = "12/03/1961";
    r.SX = "F";
    r.OID = "2412345678";
    r.OREQ = "ABO/RH";
    r.RDT = "20241205143209";
    r.KID = "50123456";
    r.KImage = "cassette.jpg";
    r.field11 = "Automatique";
    const char* names[] = {"Anti-A", "Anti-B", "Anti-D", "Ctrl", "A1-Cells", "B-Cells"};
    const char* colours[] = {"$CFB474", "$59E9E4", "$9BA4AE", "$FFFFFF", "$7F7FFF", "$7F7FFF"};
    const char* widths[] = {"65", "65", "65", "95", "45", "50"};
    const char* grades[] = {"4+", "0", "4+", "0", "0", "4+"};
    for (int i = 0; i < 6; ++i) {
        r.NomTest[i] = names[i];
        r.ColorTest[i] = colours[i];
        r.WidthTest[i] = widths[i];
        r.ResTest[i] = grades[i];
        r.WidthRes[i] = r.ResTest[i].size() == 1 ? "130" : "115";
    }
    r.Cell[4] = "A1 Cells";
    r.Cellot[4] = "12345.67";
    return r;
}

inline CurrentResult qcCassette() {
    CurrentResult r = patientCassette();
    r.OID = "QC123456789012";
    r.OREQ = "QC ABO";
    r.QCTube = "2";
    r.QCLot = "45021";
    r.QCperdate = "31/01/2025";
    r.NP.clear();
    r.PP.clear();
    r.PID.clear();
    r.BD.clear();
    r.SX.clear();
    return r;
}

} // namespace gelmira::test
