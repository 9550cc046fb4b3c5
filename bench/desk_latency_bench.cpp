// How long the desk's window thread takes to answer while the station, on its
// own thread, runs ticks that compose pictures: the lateness of a 5 ms timer on
// the window's thread (what an operator's click or a repaint waits at most).
#include "app/station_host.h"
#include "fixtures/cassette_photo.h"
#include "platform/xls.h"
#include "sample_result.h"
#include "ui/main_window/main_window.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace gelmira;

// Each iteration drops `files` result files into the export folder, polls until a tick leaves the
// folder empty, and samples a 5 ms timer's lateness meanwhile.
void BM_WindowLatencyDuringPictureTicks(benchmark::State& state) {
    const int files = int(state.range(0));
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path home = root / "home", source = root / "export", photos = root / "photos",
                   pictures = root / "pictures";
    for (const auto& folder : {home, source, photos, pictures})
        fs::create_directories(folder);
    std::ofstream(home / "config.ini")
        << "[Main]\nSource=" << source.string() << "\nImages_Source=" << photos.string()
        << "\nImageDest=" << pictures.string() << "\nCycle=1\n";
    // An empty target table is written.
    writeXls(home / "QC_Target.xls", TextTable{});
    fixtures::writePhoto(photos / "000001AB01.jpg", fixtures::visionPhoto({4, 0, 4, 0, 0, 4}));

    StationHost host(home, home / "gelmira");
    MainWindow window(host);
    window.show();
    {
        QEventLoop wait;
        // Connected before start so startupFinished cannot be missed; measuring begins only after
        // start-up.
        QObject::connect(&host, &StationHost::startupFinished, &wait, &QEventLoop::quit);
        window.start();
        wait.exec();
    }

    // Collected across all iterations; percentiles are taken once at the end.
    std::vector<double> lateness; // milliseconds, every sample of every iteration
    int batch = 0;
    for (auto _ : state) {
        // Numbers run on across batches: with 4 files, batch 1 writes UP100004 to UP100007.
        for (int i = 0; i < files; ++i)
            bench::writeSampleResult(
                source / ("UP" + std::to_string(100000 + batch * files + i) + ".tra"),
                bench::sampleResultLines(batch * files + i));
        ++batch;

        // A 5 ms timer on the window's thread: how late does it fire?
        QElapsedTimer clock;
        clock.start();
        // Each firing sets the next due time 5 ms after its actual time, so lateness never
        // accumulates; early firings count as 0.
        qint64 due = 5;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            lateness.push_back(double(std::max<qint64>(0, now - due)));
            due = now + 5;
        });
        probe.start(5);

        QEventLoop wait;
        // The loop ends on the first finished tick that finds the export folder empty.
        QObject::connect(&host, &StationHost::tickFinished, &wait, [&] {
            if (fs::is_empty(source))
                wait.quit();
        });
        // The copy shares clock's start, so it times the whole iteration from the timer's start.
        const QElapsedTimer tickTime = clock;
        host.startPolling();
        wait.exec();
        host.stopPolling();
        probe.stop();
        // Manual time is given in seconds.
        state.SetIterationTime(double(tickTime.elapsed()) / 1000.0);
    }
    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty()) {
        state.counters["max_ms"] = lateness.back();
        // With 200 samples the index is floor(199 * 0.99) = 197.
        state.counters["p99_ms"] = lateness[size_t(double(lateness.size() - 1) * 0.99)];
        state.counters["samples"] = double(lateness.size());
    }
    int composed = 0;
    // The extension comparison is case-sensitive, so only ".JPG" counts.
    for (const auto& entry : fs::recursive_directory_iterator(pictures))
        composed += entry.path().extension() == ".JPG" ? 1 : 0;
    state.counters["pictures"] = composed;
    host.stop();
    // Waits up to 30 s for the station thread to stop.
    host.waitStopped(30000);
}
BENCHMARK(BM_WindowLatencyDuringPictureTicks)
    ->Arg(4)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
