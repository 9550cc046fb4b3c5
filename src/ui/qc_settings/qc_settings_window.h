#pragma once

#include "ui/qc_settings/qc_settings_model.h"

#include <QWidget>
#include <memory>

namespace Ui {
class QcSettingsWindow;
}

class QTableView;

namespace gelmira {

class StationHost;

// "QC Setings:": the qualitative targets with "Reload", "Save" and "Exit".
// Loading and saving are the station's commands; the window shows the table
// they return and the cells a save refused.
class QcSettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit QcSettingsWindow(StationHost& host, QWidget* parent = nullptr);
    ~QcSettingsWindow() override;

    QcSettingsModel& model() { return model_; }
    QTableView* table() const;

    // Asks the station for the table; the window shows itself when it comes.
    void reload();
    void save();

signals:
    void loaded();
    void saved(bool ok);

private:
    void show(const QcSettings& settings);
    void saveFinished(const std::vector<QcSettingsCell>& invalid, bool completed);

    std::unique_ptr<Ui::QcSettingsWindow> ui_;
    StationHost& host_;
    QcSettingsModel model_;
};

} // namespace gelmira
