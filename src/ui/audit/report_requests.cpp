/*
 * Runs report commands on the station and shows the resulting text. request wraps a command into
 * callStation with a default message box, and each public function supplies only the command.
 */
#include "ui/audit/report_requests.h"

#include "app/audit_commands.h"
#include "ui/audit/station_call.h"

#include <QMessageBox>

namespace gelmira {

namespace {

void request(const StationRunner& station, QWidget* parent,
             std::function<std::string(StationState&)> command,
             std::function<void(const QString&)> done) {
    // Without a callback from the caller, the text lands in an information box opened window-modal
    // on parent, which deletes itself when closed.
    if (!done)
        done = [parent](const QString& text) {
            auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("QC report"), text,
                                        QMessageBox::Ok, parent);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        };
    // With no parent, the answer is delivered for as long as the application object lives.
    QObject* receiver = parent ? static_cast<QObject*>(parent) : qApp;
    // Success and failure both go to done, so the operator sees either the file name or the error
    // text.
    callStation<std::string>(
        station, receiver, std::move(command),
        [done](const std::string& text) { done(QString::fromStdString(text)); },
        [done](const std::string& error) { done(QString::fromStdString(error)); });
}

} // namespace

void requestMonthlyReport(const StationRunner& station, QWidget* parent,
                          std::function<void(const QString&)> done) {
    request(
        station, parent,
        [](StationState& state) {
            return monthlyReport(state, previousMonthOf(QDate::currentDate())).string();
        },
        std::move(done));
}

void requestExpiredLotReport(const StationRunner& station, QWidget* parent,
                             std::function<void(const QString&)> done) {
    request(
        station, parent,
        [](StationState& state) {
            const auto file = expiredLotReport(state);
            return file ? file->string() : std::string("No expired lot");
        },
        std::move(done));
}

} // namespace gelmira
