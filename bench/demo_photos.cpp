// Writes synthetic cassette photographs for demonstrations and, on request, one
// annotated picture made from such a photograph.
//
//   gelmira-demo-photos [options] FILE[=GRADES] ...
//
//   options: --compose OUT.jpg, --compose-qc OUT.jpg, --width N, --language L
//
// FILE ending in ".bmp" gets an Autovue photograph (1632 x 1536 BMP), any other
// name a Vision photograph (1632 x 2818 JPEG, quality 90). GRADES are six
// digits 0-4, one per gel column (default 404040). --compose and --compose-qc
// write the annotated picture of a sample patient or QC cassette, scaled to
// the --width given before them (default 400 pixels; 1632 is full size), with
// the labels of --language (default fr).
#include "cassette_photo.h"
#include "images/picture.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdio>
#include <string>

using namespace gelmira;

namespace {

demo::ColumnGrades parseGrades(const std::string& text) {
    demo::ColumnGrades grades{4, 0, 4, 0, 4, 0};
    for (size_t i = 0; i < 6 && i < text.size(); ++i)
        grades[i] = text[i] >= '0' && text[i] <= '4' ? text[i] - '0' : 0;
    return grades;
}

bool writeBytes(const QString& file, const QByteArray& bytes) {
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

CurrentResult sampleCassette() {
    CurrentResult r;
    r.IID = "VISION01";
    r.PID = "P1234567";
    r.NP = "DUPONT";
    r.PP = "Marie";
    r.BD = "12/03/1961";
    r.SX = 'F';
    r.OID = "2412345678";
    r.OREQ = "ABO/RH";
    r.RDT = "20241205143209";
    r.KID = "1234500";
    r.field11 = "Automatique";
    const char* names[] = {"Anti-A", "Anti-B", "Anti-D", "Ctrl", "A1-Cells", "B-Cells"};
    const char* colours[] = {"$CFB474", "$59E9E4", "$9BA4AE", "$FFFFFF", "$7F7FFF", "$7F7FFF"};
    const char* widths[] = {"65", "65", "65", "95", "45", "45"};
    const char* grades[] = {"4+", "0", "4+", "0", "0", "4+"};
    for (int i = 0; i < 6; ++i) {
        r.NomTest[i] = names[i];
        r.ColorTest[i] = colours[i];
        r.WidthTest[i] = widths[i];
        r.ResTest[i] = grades[i];
        r.WidthRes[i] = r.ResTest[i].size() == 1 ? "130" : "115";
    }
    r.Cell[5] = "B Cells";
    r.Cellot[5] = "45021.10";
    return r;
}

CurrentResult sampleQcCassette() {
    CurrentResult r = sampleCassette();
    r.OID = "QC241205450212";
    r.OREQ = "QC ABO/RH";
    r.QCTube = '2';
    r.QCLot = "45021";
    r.QCperdate = "31/01/2025";
    r.field7 = 'M';
    r.field11 = "Martin";
    return r;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: gelmira-demo-photos [--width N] [--language L] "
                             "FILE[=GRADES] ... [--compose OUT.jpg] [--compose-qc OUT.jpg]\n");
        return 1;
    }
    unsigned seed = 1;
    int width = 400;
    std::string language = "fr";
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        if ((arg == "--width" || arg == "--language") && i + 1 < args.size()) {
            if (arg == "--width")
                width = std::max(16, args[++i].toInt());
            else
                language = args[++i].toStdString();
            continue;
        }
        if ((arg == "--compose" || arg == "--compose-qc") && i + 1 < args.size()) {
            const QString out = args[++i];
            const QImage photo = demo::visionPhoto({4, 0, 4, 0, 0, 4}, 7);
            const CurrentResult cassette =
                arg == "--compose" ? sampleCassette() : sampleQcCassette();
            const QImage picture = composePicture(cassette, language, photo).image;
            const QImage scaled = width == picture.width()
                                      ? picture
                                      : picture.scaledToWidth(width, Qt::SmoothTransformation);
            if (!writeBytes(out, encodeJpeg(scaled))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
                return 2;
            }
            continue;
        }
        const QString file = arg.section('=', 0, 0);
        const demo::ColumnGrades grades = parseGrades(arg.section('=', 1).toStdString());
        const bool bmp = file.endsWith(".bmp", Qt::CaseInsensitive);
        const QImage photo =
            bmp ? demo::autovuePhoto(grades, seed) : demo::visionPhoto(grades, seed);
        ++seed;
        QImageWriter writer(file, bmp ? "bmp" : "jpeg");
        if (!bmp)
            writer.setQuality(90);
        if (!writer.write(photo)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file),
                         qPrintable(writer.errorString()));
            return 2;
        }
    }
    return 0;
}
