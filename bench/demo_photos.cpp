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
#include "fixtures/cassette_photo.h"
#include "fixtures/sample_cassette.h"
#include "images/picture.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <string>

using namespace gelmira;

namespace {

fixtures::ColumnGrades parseGrades(const std::string& text) {
    fixtures::ColumnGrades grades{4, 0, 4, 0, 4, 0};
    for (size_t i = 0; i < 6 && i < text.size(); ++i)
        grades[i] = text[i] >= '0' && text[i] <= '4' ? text[i] - '0' : 0;
    return grades;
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
        const bool compose = arg == "--compose" || arg == "--compose-qc";
        if (compose && i + 1 == args.size()) {
            std::fprintf(stderr, "%s needs the name of the picture to write\n", qPrintable(arg));
            return 1;
        }
        const QString file = compose ? args[++i] : arg.section('=', 0, 0);
        QImage image;
        if (compose) {
            const QImage photo = fixtures::visionPhoto({4, 0, 4, 0, 0, 4}, 7);
            const CurrentResult cassette =
                arg == "--compose" ? fixtures::patientCassette() : fixtures::qcCassette();
            const QImage picture = composePicture(cassette, language, photo).image;
            image = width == picture.width()
                        ? picture
                        : picture.scaledToWidth(width, Qt::SmoothTransformation);
        } else {
            const fixtures::ColumnGrades grades = parseGrades(arg.section('=', 1).toStdString());
            image = file.endsWith(".bmp", Qt::CaseInsensitive)
                        ? fixtures::autovuePhoto(grades, seed)
                        : fixtures::visionPhoto(grades, seed);
            ++seed;
        }
        try {
            fixtures::writePhoto(file.toStdString(), image);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    return 0;
}
