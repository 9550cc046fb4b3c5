// The QC audit view and reports on a big QC log (200 000 records, a year of five
// instruments): opening the view (tidy, load, colour, sort), a filter, a date
// range (a reload), and the log's tidying after one more QC cassette, with a
// whole QC cassette handled by a tick on an empty and on the big log.
#include "app/audit_commands.h"
#include "app/intake.h"
#include "app/pipeline.h"
#include "app/station.h"
#include "fixtures/cassette_photo.h"
#include "platform/files.h"
#include "qc/audit_model.h"
#include "qc/qc_log.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace gelmira;

constexpr int kBigLog = 200000;

// Records as the QC check writes them: four columns per cassette, five
// instruments, a year of days, a few lots per instrument.
std::string bigLogBytes(int records) {
    std::string bytes;
    bytes.reserve(size_t(records) * 110);
    const QDate first(2025, 1, 1);
    for (int i = 0; i < records; ++i) {
        const int cassette = i / 4;
        const QDate day = first.addDays(cassette % 365);
        char when[32];
        std::snprintf(when, sizeof when, "%02d/%02d/%04d %02d:%02d:%02d", day.day(), day.month(),
                      day.year(), 6 + cassette % 14, cassette % 60, (cassette / 60) % 60);
        const int instrument = cassette % 5 + 1;
        const std::string lot = "L" + std::to_string(instrument) + std::to_string(cassette % 7);
        bytes += std::string(when) + ",VISION-" + std::to_string(instrument) + ",QC1300" +
                 std::to_string(100000 + cassette % 9000) + "Z," + lot + ",28/10/2026," +
                 std::to_string(cassette % 4 + 1) + "," + std::to_string(50000000 + cassette) +
                 ",123D,,," + std::to_string(i % 4 + 1) + ",Anti-" + "ABDC"[i % 4] + "," +
                 std::to_string(i % 5) + ",0,,3,," + (i % 97 ? "OK" : "NOK") + "\r\n";
    }
    return bytes;
}

// The big log, tidied once, as the station keeps it.
const std::string& tidiedBigLog() {
    static const std::string bytes = [] {
        QTemporaryDir dir;
        const fs::path file = dir.path().toStdString() + "/log.txt";
        std::ofstream(file, std::ios::binary) << bigLogBytes(kBigLog);
        tidyQcLogFile(file);
        return readFileBytes(file);
    }();
    return bytes;
}

struct Home {
    QTemporaryDir dir;
    fs::path home = dir.path().toStdString();
    StationState state;
    explicit Home(int records) {
        fs::create_directories(home / "QC");
        state.settings.home = home;
        std::ofstream(home / "QC/log.txt", std::ios::binary)
            << (records == kBigLog ? tidiedBigLog() : bigLogBytes(records));
    }
};

void BM_AuditOpen(benchmark::State& state) {
    Home h(kBigLog);
    AuditModel model;
    for (auto _ : state) {
        model.setRows(openAudit(h.state));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_AuditOpen)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_AuditFilter(benchmark::State& state) {
    Home h(kBigLog);
    AuditModel model;
    model.setRows(openAudit(h.state));
    bool on = false;
    for (auto _ : state) {
        on = !on;
        model.setFilter(3, on ? std::optional<std::string>("L32") : std::nullopt);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_AuditFilter)->Unit(benchmark::kMillisecond);

void BM_AuditDateRange(benchmark::State& state) {
    Home h(kBigLog);
    AuditModel model;
    model.setRows(openAudit(h.state));
    for (auto _ : state) {
        model.setRows(selectDateRange(h.state, QDate(2025, 3, 1), QDate(2025, 8, 31)).rows, true);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_AuditDateRange)->Unit(benchmark::kMillisecond)->MinTime(3);

// The tidying in the first tick after QC cassettes: four new records
// appended to the log are merged into it.
void BM_TidyAfterQcCassette(benchmark::State& state) {
    Home h(int(state.range(0)));
    const fs::path log = h.home / "QC/log.txt";
    const std::string before = readFileBytes(log);
    QcLogTidyCache warm; // the station's memory of the tidy log
    tidyQcLogFile(log, warm);
    QcLogTidyCache cache;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cache = warm;
        std::string bytes = before;
        for (int c = 1; c <= 4; ++c)
            bytes += "1" + std::to_string(n % 9) + "/06/2025 10:00:00,VISION-1,QCNEW" +
                     std::to_string(n) + ",L10,28/10/2026,1,K" + std::to_string(n) + ",123D,,," +
                     std::to_string(c) + ",Anti-A,4,0,,3,,OK\r\n";
        ++n;
        std::ofstream(log, std::ios::binary | std::ios::trunc) << bytes;
        state.ResumeTiming();
        tidyQcLogFile(log, cache);
    }
}
BENCHMARK(BM_TidyAfterQcCassette)->Arg(0)->Arg(kBigLog)->Unit(benchmark::kMillisecond);

// One QC result handled by a tick (copy, rebuild, interpretation, picture
// composition and filing, QC records) with an empty and with the big log; the
// log is tidied in the next tick without QC cassettes.
void BM_QcCassetteTick(benchmark::State& state) {
    const QImage photo = fixtures::visionPhoto({4, 0, 1, 0, 0, 0});
    const std::string result = readFileBytes(GELMIRA_SOURCE_DIR "/tests/data/qc/UP_qc_tube1.tra");
    for (auto _ : state) {
        state.PauseTiming();
        {
            Home h(int(state.range(0)));
            const fs::path source = h.home / "export", photos = h.home / "photos";
            fs::create_directories(source);
            fs::create_directories(photos);
            fs::create_directories(h.home / "images/QC");
            std::ofstream(h.home / "config.ini")
                << "[Main]\nSource=" << source.string() << "\nImages_Source=" << photos.string()
                << "\nImageDest=" << (h.home / "images").string()
                << "\nQCDest=" << (h.home / "images/QC").string() << "\n";
            fs::copy_file(GELMIRA_SOURCE_DIR "/tests/data/qc/QC_Target.xls",
                          h.home / "QC_Target.xls");
            photo.save(QString::fromStdString((photos / "QCDEMO01.jpg").string()), "JPG", 90);
            std::ofstream(source / "UP_qc_tube1.tra", std::ios::binary) << result;
            fs::last_write_time(source / "UP_qc_tube1.tra",
                                fs::file_time_type::clock::now() - std::chrono::seconds(10));
            Station station(h.home, h.home / "gelmira");
            // The intake's one-second look for a file standing still passes at
            // once, so the tick measures the handling, not the wait.
            auto skipped = std::make_shared<std::chrono::milliseconds>(0);
            station.intake() =
                Intake([skipped] { return std::chrono::system_clock::now() + *skipped; },
                       [skipped](std::chrono::milliseconds pause) { *skipped += pause; });
            if (!station.startUp())
                state.SkipWithError(station.lastError().c_str());
            // A running station has tidied the log after its previous QC cassettes.
            station.runOnState([](StationState& s) { tidyQcLog(s); });
            const size_t before = fs::file_size(h.home / "QC/log.txt");
            // Written data of the set-up reach the disk before the measured tick.
            ::sync();
            state.ResumeTiming();
            station.tick();
            state.PauseTiming();
            if (fs::file_size(h.home / "QC/log.txt") <= before)
                state.SkipWithError("the QC result was not recorded");
        } // the folder is removed outside the measured time
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QcCassetteTick)->Arg(0)->Arg(kBigLog)->Unit(benchmark::kMillisecond)->MinTime(5);

} // namespace
