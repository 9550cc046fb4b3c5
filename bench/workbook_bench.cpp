// Workbooks and PDF reports at the sizes the program meets: a picture log or
// QC report of some thousand rows of twenty short cells.
#include "platform/pdf_table.h"
#include "platform/xls.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <filesystem>

using namespace gelmira;

namespace {

// One title row of 20 cells, then `rows` data rows: column 0 is a time whose seconds are r % 60,
// not zero-padded. Every fourth column from 4 on is accented text with the row number, and the
// others are (r*31+c) % 97, so r=1, c=1 gives 32.
TextTable report(int rows) {
    TextTable t;
    std::vector<std::string> titles;
    for (int c = 0; c < 20; ++c)
        titles.push_back("Title " + std::to_string(c));
    t.appendRow(titles);
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        cells.push_back("05/03/2024 08:00:" + std::to_string(r % 60));
        for (int c = 1; c < 20; ++c)
            cells.push_back(c % 4 == 0 ? "Contrôle répété " + std::to_string(r)
                                       : std::to_string((r * 31 + c) % 97));
        t.appendRow(cells);
    }
    return t;
}

std::filesystem::path scratch(const char* name) {
    // One temporary folder for the whole run, made on the first call and removed when the program
    // ends; each bench names its own file in it.
    static QTemporaryDir dir;
    return std::filesystem::path(dir.path().toStdString()) / name;
}

void WriteXls(benchmark::State& state) {
    const TextTable table = report(int(state.range(0)));
    const auto file = scratch("write.xls");
    for (auto _ : state)
        writeXls(file, table);
    // The size of the file the last iteration wrote; items count data rows, so the rate reads as
    // rows per second.
    state.counters["bytes"] = double(std::filesystem::file_size(file));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(WriteXls)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void ReadXls(benchmark::State& state) {
    const auto file = scratch("read.xls");
    // The file is written once before timing, so only reading is measured; DoNotOptimize keeps the
    // parsed result from being dropped.
    writeXls(file, report(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(readXls(file));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadXls)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void PrintPdf(benchmark::State& state) {
    PdfTableDocument document;
    document.table = report(int(state.range(0)));
    document.header = "QC report 05/03/2024";
    document.footer = "End of report";
    const auto file = scratch("report.pdf");
    for (auto _ : state)
        printTablePdf(file, document);
    state.counters["bytes"] = double(std::filesystem::file_size(file));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PrintPdf)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
