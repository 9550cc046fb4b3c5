// Composition of one cassette picture against the bare floor of the same run:
// decoding the photograph and encoding a picture of its size at quality 90.
//
//   picture_bench --benchmark_min_time=3 --benchmark_repetitions=5
//
// Under callgrind, --benchmark_min_time=0.000001 runs each benchmark once.
#include "fixtures/cassette_photo.h"
#include "fixtures/sample_cassette.h"
#include "images/picture.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace gelmira;

namespace {

// The photograph as the analyser leaves it: a textured 1632 x 2818 JPEG.
const QByteArray& photographJpeg() {
    static const QByteArray bytes = encodeJpeg(fixtures::visionPhoto({4, 0, 3, 1, 0, 2}, 3));
    return bytes;
}

// The sample patient's cassette with a comment under one well.
CurrentResult cassette() {
    CurrentResult r = fixtures::patientCassette();
    r.ComTest[2] = "Fibrin";
    r.field7 = "M";
    return r;
}

QImage decode(const QByteArray& jpeg) {
    QImage image;
    image.loadFromData(jpeg, "JPEG");
    return image;
}

void BM_BareDecodeEncode(benchmark::State& state) {
    const QByteArray& jpeg = photographJpeg();
    for (auto _ : state) {
        const QImage photo = decode(jpeg);
        benchmark::DoNotOptimize(encodeJpeg(photo));
    }
}
BENCHMARK(BM_BareDecodeEncode)->Unit(benchmark::kMillisecond);

void BM_ComposeCassette(benchmark::State& state) {
    const QByteArray& jpeg = photographJpeg();
    const CurrentResult r = cassette();
    for (auto _ : state) {
        const ComposedPicture picture = composePicture(r, "fr", decode(jpeg));
        benchmark::DoNotOptimize(encodeJpeg(picture.image));
    }
}
BENCHMARK(BM_ComposeCassette)->Unit(benchmark::kMillisecond);

// The parts alone, to see where the time goes (on a copy of the photograph).
void BM_DecodeOnly(benchmark::State& state) {
    const QByteArray& jpeg = photographJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(jpeg));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_DrawOnly(benchmark::State& state) {
    const QImage photo = decode(photographJpeg());
    const CurrentResult r = cassette();
    for (auto _ : state)
        benchmark::DoNotOptimize(composePicture(r, "fr", photo));
}
BENCHMARK(BM_DrawOnly)->Unit(benchmark::kMillisecond);

void BM_LayoutOnly(benchmark::State& state) {
    const CurrentResult r = cassette();
    for (auto _ : state)
        benchmark::DoNotOptimize(layoutPictureTexts(r, "fr", QSize(1632, 2818)));
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMicrosecond);

void BM_BandsOnly(benchmark::State& state) {
    const QImage photo = decode(photographJpeg());
    for (auto _ : state)
        benchmark::DoNotOptimize(bandedPicture(photo));
}
BENCHMARK(BM_BandsOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    photographJpeg(); // made once, outside every measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
