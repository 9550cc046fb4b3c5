// The main of the benchmark programs: Qt on its offscreen platform (pictures,
// PDFs and stations need a QGuiApplication, the desk's widgets a QApplication
// when built with GELMIRA_BENCH_WIDGETS), then Google Benchmark.

#include <benchmark/benchmark.h>

#ifdef GELMIRA_BENCH_WIDGETS
#include <QApplication>
using Application = QApplication;
#else
#include <QGuiApplication>
using Application = QGuiApplication;
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
