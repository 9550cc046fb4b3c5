// How long the intake takes per result file: the record check alone, and whole
// ticks over an export folder of files that are copied and dropped (no result
// record) or copied, rebuilt and interpreted (no photograph to compose).
#include "app/intake.h"
#include "app/station.h"
#include "platform/xls.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace gelmira;

std::string record(char letter, int fields, std::vector<std::pair<int, std::string>> set) {
    std::vector<std::string> f(static_cast<size_t>(fields));
    f[0] = std::string(1, letter);
    for (auto& [n, text] : set)
        f[size_t(n - 1)] = text;
    std::string out;
    for (size_t i = 0; i < f.size(); ++i)
        out += (i ? "|" : "") + f[i];
    return out;
}

std::vector<std::string> resultLines(int n) {
    std::vector<std::string> lines{
        record('H', 14, {{2, "\\^&"}, {5, "Acmegel^Vision^5.0^VISION-1"}}),
        record('P', 35,
               {{2, "1"},
                {3, "P" + std::to_string(n)},
                {6, "MARTIN^Claire"},
                {8, "19750312"},
                {9, "F"}}),
        record('O', 31, {{2, "1"}, {3, "S" + std::to_string(n)}, {5, "ABO-RH^^"}}),
        record('R', 14,
               {{2, "1"},
                {3, "ABO^^"},
                {4, "A POS"},
                {11, "Automatic"},
                {13, "20261212101500"},
                {14, "VISION-1"}})};
    const char* wells[] = {"Anti-A", "Anti-B", "Anti-D", "Ctrl", "A1 cells", "B cells"};
    for (int w = 0; w < 6; ++w)
        lines.push_back(record(
            'M', 6,
            {{2, std::to_string(w + 1)},
             {3, wells[w]},
             {4, "ABO-D^" + std::to_string(w + 1) + "^K0001^ABC1234501^20271231^000001AB01.jpg"},
             {6, "40^^40^"}}));
    lines.push_back("L||");
    return lines;
}

void writeResult(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& line : lines)
        out << line << "\r\n";
    out.close();
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(10));
}

void BM_RecordCheck(benchmark::State& state) {
    const auto lines = resultLines(1);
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
            auto lines = resultLines(i);
            if (!interpreted)
                lines.erase(lines.begin() + 3, lines.end() - 1);
            writeResult(source / ("UP" + std::to_string(100000 + i) + ".tra"), lines);
        }
        Station station(home, home / "gelmira");
        if (!station.startUp())
            state.SkipWithError(station.lastError().c_str());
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

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
