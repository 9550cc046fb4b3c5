// Makes the README's pictures: the QC audit view on demo records, grabbed from
// the widget, and a report PDF of the same rows (rendered with pdftoppm by
// scripts/screenshots). Usage: gelmira-audit-screenshot OUTPUT_FOLDER
#include "app/station.h"
#include "ui/audit/audit_view.h"

#include <QApplication>
#include <QDate>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    // Set before QApplication is built, so the tool runs with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gelmira-audit-screenshot OUTPUT_FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    using namespace gelmira;
    // Made absolute before it goes into config.ini as the report folder.
    const fs::path out = fs::absolute(argv[1]);
    QTemporaryDir dir;
    const fs::path home = dir.path().toStdString();
    fs::create_directories(home / "QC");
    std::ofstream(home / "config.ini") << "[Main]\nQCReportDest=" << out.string() << "\nCycle=0\n";
    fs::copy_file(GELMIRA_SOURCE_DIR "/tests/data/qc/QC_Target.xls", home / "QC_Target.xls");

    // Two weeks of one QC sample a day on two instruments, one failing column now and then.
    std::ofstream log(home / "QC/log.txt", std::ios::binary);
    const char* tests[] = {"Anti-A", "Anti-B", "Anti-D", "Ctrl"};
    const char* targets[] = {"4", "0", "3", "0"};
    // Dates are relative to today, so the rows always cover the last two weeks.
    const QDate start = QDate::currentDate().addDays(-14);
    for (int d = 0; d < 14; ++d) {
        const QDate day = start.addDays(d);
        for (int instrument = 1; instrument <= 2; ++instrument) {
            // d * 2 + instrument differs for each day and instrument: day 0 gives 50512001 and
            // 50512002.
            const int cassette = 50512000 + d * 2 + instrument;
            for (int c = 0; c < 4; ++c) {
                // Fails column 3 of instrument 1 on day 3 (result 1 against target 3) and column 1
                // of both instruments on day 9 (2 against 4).
                const bool fails = (d == 3 && instrument == 1 && c == 2) || (d == 9 && c == 0);
                const std::string result = fails ? (c == 2 ? "1" : "2") : targets[c];
                // The hour is 08 for instrument 1 and 09 for instrument 2.
                log << day.toString("dd/MM/yyyy").toStdString() << " 0" << 7 + instrument
                    << ":15:00,VISION-" << instrument << ",QC13006600" << d % 3 << "L7Z,L7,"
                    << "28/10/2026," << (d % 2 + 1) << "," << cassette << ",123D,,," << c + 1 << ","
                    << tests[c] << "," << result << ",0,," << targets[c] << ",,"
                    << (fails ? "NOK" : "OK");
                // Only the day-3 failure carries a comment and a user; the day-9 failures stay
                // bare.
                if (fails && d == 3)
                    log << ",\"New cassette, same result\",mlaurent";
                log << "\r\n";
            }
        }
    }
    log.close();

    Station station(home, home / "gelmira");
    if (!station.startUp())
        return 1;
    station.state().user = "mlaurent";
    AuditView view(&station);
    view.resize(1030, 761);
    // The spy exists before openAudit so the signal cannot be missed; no signal within 10 s ends
    // the run with 1.
    QSignalSpy loaded(&view, &AuditView::loaded);
    view.openAudit();
    if (!loaded.wait(10000))
        return 1;
    view.table()->scrollToTop();
    // Lets the scroll and layout settle before the widget is grabbed.
    QApplication::processEvents();
    fs::create_directories(out);
    view.grab().save(QString::fromStdString((out / "audit-view.png").string()));
    QSignalSpy written(&view, &AuditView::reportWritten);
    view.exportPdf();
    if (!written.wait(10000))
        return 1;
    // Prints the first argument of the first reportWritten signal.
    std::printf("%s\n", written.at(0).at(0).toString().toStdString().c_str());
    return 0;
}
