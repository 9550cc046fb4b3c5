// How long the intake takes per result file: the record check alone, and whole
// ticks over an export folder of files that are copied and dropped (no result
// record) or copied, rebuilt and interpreted (no photograph folder configured).
#include "app/intake.h"
#include "app/station.h"
#include "platform/xls.h"
#include "sample_result.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace gelmira;

void BM_RecordCheck(benchmark::State& state) {
    const auto lines = bench::sampleResultLines(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(recordCheckPasses(lines));
}
BENCHMARK(BM_RecordCheck);

// One tick over `files` result files; `interpreted` chooses well-formed files
// (rebuilt and interpreted) over files without result records (copied, dropped).
void tickOver(benchmark::State& state, bool interpreted) {
    const int files = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        fs::path home = dir.path().toStdString() + "/home";
        fs::path source = dir.path().toStdString() + "/export";
        fs::create_directories(home);
        fs::create_directories(source);
        std::ofstream(home / "config.ini") << "[Main]\nSource=" << source.string() << "\n";
        TextTable targets;
        targets.setCell(0, 0, "Tube");
        writeXls(home / "QC_Target.xls", targets);
        for (int i = 0; i < files; ++i) {
            auto lines = bench::sampleResultLines(i);
            if (!interpreted)
                lines.erase(lines.begin() + 3, lines.end() - 1);
            bench::writeSampleResult(source / ("UP" + std::to_string(100000 + i) + ".tra"), lines);
        }
        Station station(home, home / "gelmira");
        if (!station.startUp())
            state.SkipWithError(station.lastError().c_str());
        // The files are new to the intake: its one look-again wait of a second
        // passes on its own clock, so that the handling alone is measured.
        auto now = std::make_shared<Intake::TimePoint>(std::chrono::system_clock::now());
        station.intake() = Intake([now] { return *now; },
                                  [now](std::chrono::milliseconds pause) { *now += pause; });
        state.ResumeTiming();
        station.tick();
    }
    state.SetItemsProcessed(state.iterations() * files);
}

void BM_TickDroppedFiles(benchmark::State& state) {
    tickOver(state, false);
}
void BM_TickInterpretedFiles(benchmark::State& state) {
    tickOver(state, true);
}
BENCHMARK(BM_TickDroppedFiles)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickInterpretedFiles)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
