#pragma once

#include "qc/audit_model.h"
#include "ui/audit/station_call.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QTableView;
class QTimer;

namespace Ui {
class AuditView;
}

namespace gelmira {

// The QC audit view: the QC log as a table for review, filters, a date range,
// corrective actions in the Action column, the cassette picture of a row and
// the reports of the shown rows. It holds no program state and touches no file:
// every load, save and report is a command to the station, whose answer comes
// back as a value copy.
class AuditView : public QWidget {
    Q_OBJECT

public:
    // Opened from the menu (or Reload), result processing waits while the view
    // is open; opened through the red button's acknowledgement it goes on.
    enum class Opening { Menu, RedButton };

    AuditView(StationRunner station, QWidget* parent = nullptr);
    // A station object on any thread, reached by queued calls.
    explicit AuditView(Station* station, QWidget* parent = nullptr);
    ~AuditView() override;

    AuditModel* model() { return model_; }
    QTableView* table();
    bool isOpen() const { return open_; }
    // The operator's idle time in milliseconds (the desk's application-wide clock).
    void setIdleSource(std::function<qint64()> idleMilliseconds);

public slots:
    void openAudit(gelmira::AuditView::Opening how = Opening::Menu);
    void reload();
    // Harmless when the view is not open; polling resumes in every case.
    void closeAudit();
    void selectDateRange();
    void unselectAll();
    void exportPdf();
    void exportXls();
    void setOperator(const QString& user);
    void showPictureOf(int row);

signals:
    void loaded();
    void closed();
    void reportWritten(const QString& file);
    void actionRecorded(const QString& newLine);
    // A message for the operator (also shown in the view).
    void notice(const QString& text);
    // The picture asked for: shown, or "Image not Found!", or no instrument folder.
    void pictureLookedUp(bool folderFound, bool pictureFound);

private:
    void showRows(AuditRows rows, bool keepFilters);
    void fillFilterLists();
    void applyWidths();
    void filterChosen(size_t column, int index);
    void recordAction(const std::string& loadedLine, const std::string& action);
    void showNotice(const QString& text);
    void checkIdle();
    void refreshLoginHint();

    std::unique_ptr<Ui::AuditView> ui_;
    StationRunner station_;
    AuditModel* model_;
    std::array<QComboBox*, 6> filterBoxes_{};
    QTimer* idleTimer_;
    std::function<qint64()> idleMilliseconds_;
    int timeout_ = 30000;
    bool open_ = false;
    QString operator_;
};

} // namespace gelmira
