/*
 * Wires an audit view and the report menu entries to the main window and the station host through
 * Qt connections. Window signals open or close the view, the view's own close hands control back
 * to the window, and report requests run on the station through a runner built from the host.
 * Every lambda captures the window, host or view by reference, so all three must outlive these
 * connections.
 */
#include "ui/audit/desk_audit.h"

#include "app/station_host.h"
#include "ui/audit/audit_view.h"
#include "ui/audit/report_requests.h"
#include "ui/main_window/main_window.h"

namespace gelmira {

StationRunner stationRunner(StationHost& host) {
    // The runner keeps a reference to host, so host must outlive every copy of it.
    return [&host](std::function<void(Station&)> work) { host.onStation(std::move(work)); };
}

void plugAuditIntoDesk(MainWindow& window, StationHost& host, AuditView& view) {
    const StationRunner station = stationRunner(host);
    view.setIdleSource([&window] { return window.watchdog().idleTime(); });

    QObject::connect(&window, &MainWindow::auditRequested, &view, [&view](AuditOpening why) {
        // Only Menu maps to Menu; Login and QcError both open the view as RedButton.
        view.openAudit(why == AuditOpening::Menu ? AuditView::Opening::Menu
                                                 : AuditView::Opening::RedButton);
        view.show();
        view.raise();
        view.activateWindow();
    });
    QObject::connect(&window, &MainWindow::auditCloseRequested, &view, [&view] {
        view.closeAudit();
        view.hide();
    });
    QObject::connect(&view, &AuditView::closed, &window, [&window, &view] {
        view.hide();
        window.auditClosed();
    });
    QObject::connect(&host.reports(), &StationSignals::user, &view, &AuditView::setOperator);

    QObject::connect(&window, &MainWindow::monthlyReportRequested, &window,
                     [station, &window] { requestMonthlyReport(station, &window); });
    QObject::connect(&window, &MainWindow::expiredLotReportRequested, &window,
                     [station, &window] { requestExpiredLotReport(station, &window); });
}

} // namespace gelmira
