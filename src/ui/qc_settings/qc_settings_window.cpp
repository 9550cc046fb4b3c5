/*
 * Tool window that edits the QC settings through the host's asynchronous commands. Reload asks the
 * host to open the settings, and the qcSettingsOpened signal loads them into the model and raises
 * the window. Save hands the model's grid to the host and keeps the button disabled until
 * qcSettingsSaved arrives; the cells refused in that signal are then painted red.
 */
#include "ui/qc_settings/qc_settings_window.h"

#include "app/station_host.h"
#include "ui_qc_settings_window.h"

namespace gelmira {

QcSettingsWindow::QcSettingsWindow(StationHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::QcSettingsWindow>()), host_(host) {
    ui_->setupUi(this);
    ui_->table->setModel(&model_);
    connect(ui_->reloadButton, &QPushButton::clicked, this, &QcSettingsWindow::reload);
    connect(ui_->saveButton, &QPushButton::clicked, this, &QcSettingsWindow::save);
    // Exit only hides the window, so the model keeps its data until the next load.
    connect(ui_->exitButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(&host_, &StationHost::qcSettingsOpened, this,
            [this](const QcSettings& settings) { show(settings); });
    connect(&host_, &StationHost::qcSettingsSaved, this,
            [this](const std::vector<QcSettingsCell>& invalid, bool completed) {
                saveFinished(invalid, completed);
            });
}

QcSettingsWindow::~QcSettingsWindow() = default;

QTableView* QcSettingsWindow::table() const {
    return ui_->table;
}

void QcSettingsWindow::reload() {
    host_.openQcSettings();
}

void QcSettingsWindow::save() {
    // Disabled so that a second save cannot start before qcSettingsSaved re-enables it.
    ui_->saveButton->setEnabled(false);
    ui_->statusLabel->clear();
    host_.saveQcSettings(model_.settings());
}

void QcSettingsWindow::show(const QcSettings& settings) {
    model_.setSettings(settings);
    ui_->statusLabel->clear();
    ui_->saveButton->setEnabled(true);
    QWidget::show();
    raise();
    activateWindow();
    emit loaded();
}

void QcSettingsWindow::saveFinished(const std::vector<QcSettingsCell>& invalid, bool completed) {
    ui_->saveButton->setEnabled(true);
    model_.setInvalid(invalid);
    // Success needs both a completed save and no refused cell; otherwise the status label stays
    // empty.
    const bool ok = completed && invalid.empty();
    if (ok)
        ui_->statusLabel->setText(tr("Saved to QC_Target.xls"));
    emit saved(ok);
}

} // namespace gelmira
