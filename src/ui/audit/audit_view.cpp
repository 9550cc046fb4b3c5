/*
 * Drives the QC audit table widget. Loading, date ranges, exports, picture lookups and
 * Action-column edits each become a callStation request. That request runs a lambda on the
 * station's StationState and hands the returned value to a success or error callback on this view.
 * open_ is set from openAudit until closeAudit and gates both the idle watchdog and the closing
 * work. Filter boxes are paired with model columns by index through kFilterColumns, and each box's
 * label sits at position 2i of filterRow.
 */
#include "ui/audit/audit_view.h"

#include "app/audit_commands.h"
#include "app/station.h"
#include "platform/text.h"
#include "ui/audit/station_call.h"
#include "ui/picture/picture_window.h"
#include "ui_audit_view.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QTimer>

namespace gelmira {

namespace {

// What the station answers when the view opens.
struct Opened {
    AuditRows rows;
    std::string user;
    int timeout = 30000;
};

// A user that is empty or "Unknown" counts as logged out. This decides whether the Action column
// is editable and whether the login hint shows.
bool loggedIn(const QString& user) {
    return !user.isEmpty() && user != QLatin1String("Unknown");
}

} // namespace

// Delegates with the Station pointer wrapped by queuedCalls, so both constructors end up with a
// StationRunner.
AuditView::AuditView(Station* station, QWidget* parent) : AuditView(queuedCalls(station), parent) {}

AuditView::AuditView(StationRunner station, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::AuditView>()), station_(std::move(station)),
      model_(new AuditModel(this)), idleTimer_(new QTimer(this)) {
    ui_->setupUi(this);
    ui_->table->setModel(model_);
    // The view's fixed column widths are made for a small grid font.
    QFont small = ui_->table->font();
    small.setPointSize(8);
    ui_->table->setFont(small);
    ui_->table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui_->table->verticalHeader()->setDefaultSectionSize(20);
    ui_->table->verticalHeader()->hide();
    // The bar counts in thousandths of the timeout; checkIdle scales idle time into this range.
    ui_->idleBar->setRange(0, 1000);

    filterBoxes_ = {ui_->instrumentFilter, ui_->oidFilter,   ui_->lotFilter,
                    ui_->tubeFilter,       ui_->test8Filter, ui_->test11Filter};
    // Each lambda captures its index i, so a box reports the column at the same index of
    // kFilterColumns; the two arrays must stay in the same order.
    for (size_t i = 0; i < filterBoxes_.size(); ++i) {
        filterBoxes_[i]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        connect(filterBoxes_[i], &QComboBox::activated, this,
                [this, i](int index) { filterChosen(kFilterColumns[i], index); });
    }
    connect(ui_->unselectAllButton, &QPushButton::clicked, this, &AuditView::unselectAll);
    connect(ui_->startButton, &QPushButton::clicked, this, &AuditView::selectDateRange);
    connect(ui_->pdfButton, &QPushButton::clicked, this, &AuditView::exportPdf);
    connect(ui_->xlsButton, &QPushButton::clicked, this, &AuditView::exportXls);
    connect(ui_->reloadButton, &QPushButton::clicked, this, &AuditView::reload);
    connect(ui_->closeButton, &QPushButton::clicked, this, &AuditView::closeAudit);
    // A right-click on a row opens that row's picture; clicks outside any row are ignored.
    connect(ui_->table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = ui_->table->indexAt(pos);
        if (index.isValid())
            showPictureOf(index.row());
    });
    // Edits in the Action column go to the station through recordAction.
    connect(model_, &AuditModel::actionEdited, this, &AuditView::recordAction);

    // The idle check runs once a second.
    idleTimer_->setInterval(1000);
    connect(idleTimer_, &QTimer::timeout, this, &AuditView::checkIdle);
    refreshLoginHint();
}

AuditView::~AuditView() = default;

QTableView* AuditView::table() {
    return ui_->table;
}

void AuditView::setIdleSource(std::function<qint64()> idleMilliseconds) {
    idleMilliseconds_ = std::move(idleMilliseconds);
}

void AuditView::openAudit(Opening how) {
    // Only a menu open stops polling; a red-button open leaves result processing running.
    // closeAudit restarts polling either way.
    if (how == Opening::Menu)
        station_([](Station& station) { station.stopPolling(); });
    open_ = true;
    idleTimer_->start();
    ui_->idleBar->setValue(0);
    const QDate today = QDate::currentDate();
    ui_->toDate->setDate(today);
    // The default range covers the last 365 days up to today.
    ui_->fromDate->setDate(today.addDays(-365));
    callStation<Opened>(
        station_, this,
        [](StationState& state) {
            return Opened{gelmira::openAudit(state), state.user, state.settings.Timeout};
        },
        [this](Opened answer) {
            // A timeout of zero or below falls back to 30000 ms.
            timeout_ = answer.timeout > 0 ? answer.timeout : 30000;
            setOperator(QString::fromStdString(answer.user));
            // Passing false resets the filters on every open or reload.
            showRows(std::move(answer.rows), false);
        },
        [this](const std::string& error) { showNotice(QString::fromStdString(error)); });
}

void AuditView::reload() {
    // Reload always reopens as from the menu, so it stops polling even when the view was opened
    // through the red button.
    openAudit(Opening::Menu);
}

void AuditView::closeAudit() {
    // Run by the idle watchdog too, also while the view was never opened.
    station_([](Station& station) { station.startPolling(); });
    idleTimer_->stop();
    // Polling restarts and the timer stops before this check, so a close while never opened still
    // undoes both.
    if (!open_)
        return;
    open_ = false;
    // Clearing the rows and refilling leaves each filter list with only "(All)".
    model_->setRows({});
    fillFilterLists();
    hide();
    emit closed();
}

void AuditView::selectDateRange() {
    const QDate from = ui_->fromDate->date();
    const QDate to = ui_->toDate->date();
    callStation<DateRangeRows>(
        station_, this,
        [from, to](StationState& state) { return gelmira::selectDateRange(state, from, to); },
        [this](DateRangeRows answer) {
            // Passing true keeps the chosen filters over the new date range.
            showRows(std::move(answer.rows), true);
            // The rows are shown even when a failure is reported; the failure only adds a notice.
            if (answer.failure)
                showNotice(QString::fromStdString(*answer.failure));
        },
        [this](const std::string& error) { showNotice(QString::fromStdString(error)); });
}

void AuditView::unselectAll() {
    model_->clearFilters();
    for (QComboBox* box : filterBoxes_)
        box->setCurrentIndex(0);
    fillFilterLists();
}

void AuditView::exportPdf() {
    // Only the rows that pass the current filters are exported; they are moved into the station
    // lambda.
    AuditRows rows = model_->shownRows();
    callStation<std::string>(
        station_, this,
        [rows = std::move(rows)](StationState& state) {
            return exportAuditPdf(state, rows).string();
        },
        [this](const std::string& file) {
            showNotice(tr("Written: %1").arg(QString::fromStdString(file)));
            emit reportWritten(QString::fromStdString(file));
        },
        [this](const std::string& error) { showNotice(QString::fromStdString(error)); });
}

void AuditView::exportXls() {
    AuditRows rows = model_->shownRows();
    callStation<std::string>(
        station_, this,
        [rows = std::move(rows)](StationState& state) {
            return exportAuditXls(state, rows).string();
        },
        [this](const std::string& file) {
            showNotice(tr("Written: %1").arg(QString::fromStdString(file)));
            emit reportWritten(QString::fromStdString(file));
        },
        [this](const std::string& error) { showNotice(QString::fromStdString(error)); });
}

void AuditView::setOperator(const QString& user) {
    operator_ = user;
    model_->setActionEditable(loggedIn(user));
    refreshLoginHint();
}

void AuditView::showPictureOf(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    const QcRecord& record = model_->record(row);
    // Field 1 is the instrument and field 2 the sample. The three values are copied into strings
    // so that the station lambda holds no reference into the model.
    const std::string instrument(record.field(1)), cassette(record.field(kK7IdColumn)),
        sample(record.field(2));
    callStation<std::optional<QcPicture>>(
        station_, this,
        [instrument, cassette, sample](StationState& state) {
            return findQcPicture(state, instrument, cassette, sample);
        },
        [this](std::optional<QcPicture> picture) {
            // No value means no folder for the instrument. A value with a null image means the
            // folder was found but the picture was not.
            if (!picture) {
                emit pictureLookedUp(false, false); // no folder for that instrument
                return;
            }
            if (picture->image.isNull()) {
                // Opened without blocking and deleted on close, so the answer callback returns at
                // once.
                auto* box =
                    new QMessageBox(QMessageBox::Information, windowTitle(),
                                    QStringLiteral("Image not Found!"), QMessageBox::Ok, this);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
                emit pictureLookedUp(true, false);
                return;
            }
            auto* window = new PictureWindow(this);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->setPicture(picture->image,
                               QString::fromStdString(picture->file.filename().string()));
            // The picture window blocks the whole application until it is closed, and it deletes
            // itself then.
            window->setWindowModality(Qt::ApplicationModal);
            window->show();
            emit pictureLookedUp(true, true);
        },
        [this](const std::string& error) { showNotice(QString::fromStdString(error)); });
}

void AuditView::showRows(AuditRows rows, bool keepFilters) {
    model_->setRows(std::move(rows), keepFilters);
    fillFilterLists();
    applyWidths();
    show();
    emit loaded();
}

void AuditView::fillFilterLists() {
    for (size_t i = 0; i < filterBoxes_.size(); ++i) {
        QComboBox* box = filterBoxes_[i];
        const size_t column = kFilterColumns[i];
        // The choice is saved before clearing, then looked up again by its text. If the text is
        // gone, findText gives -1, which becomes 0, "(All)".
        const int chosen = box->currentIndex();
        const QString chosenText = box->currentText();
        box->clear();
        box->addItem(QStringLiteral("(All)"));
        for (const std::string& value : model_->filterList(column))
            box->addItem(decodeText(value), QString::fromStdString(value));
        if (model_->isFiltered(column) && chosen > 0)
            box->setCurrentIndex(std::max(0, box->findText(chosenText)));
        // The label of a filtered column is red, as its title.
        QWidget* label = ui_->filterRow->itemAt(int(i) * 2)->widget();
        label->setStyleSheet(model_->isFiltered(column) ? "color: red" : "");
    }
}

void AuditView::applyWidths() {
    const auto& widths = auditWidths(model_->allRows().layout);
    QHeaderView* header = ui_->table->horizontalHeader();
    for (size_t c = 0; c < widths.size(); ++c) {
        // A width of 0 hides the column. Other widths size it, and negative ones fall back to the
        // default section size.
        ui_->table->setColumnHidden(int(c), widths[c] == 0);
        header->resizeSection(int(c), widths[c] > 0 ? widths[c] : header->defaultSectionSize());
    }
}

void AuditView::filterChosen(size_t column, int index) {
    // The position of the column in kFilterColumns finds both the box and its label.
    const size_t i = size_t(std::find(kFilterColumns.begin(), kFilterColumns.end(), column) -
                            kFilterColumns.begin());
    // Index 0 is "(All)", and -1 (no item) clears the filter too.
    if (index <= 0)
        model_->setFilter(column, std::nullopt);
    else
        model_->setFilter(column, filterBoxes_[i]->itemData(index).toString().toStdString());
    QWidget* label = ui_->filterRow->itemAt(int(i) * 2)->widget();
    label->setStyleSheet(model_->isFiltered(column) ? "color: red" : "");
}

void AuditView::recordAction(const std::string& loadedLine, const std::string& action) {
    callStation<std::string>(
        station_, this,
        [loadedLine, action](StationState& state) {
            // The action is stored under the station's user, not under operator_.
            return recordAuditAction(state, loadedLine, action, state.user);
        },
        [this, loadedLine](const std::string& newLine) {
            // The edited row is found by its old loaded line and swapped for the line the station
            // wrote.
            model_->replaceLine(loadedLine, newLine);
            emit actionRecorded(QString::fromStdString(newLine));
        },
        [this](const std::string& error) {
            showNotice(QString::fromStdString(error));
            // When the record changed on disk meanwhile, the view reloads, reopening as from the
            // menu.
            if (error == kRecordChangedMeanwhile)
                reload();
        });
}

void AuditView::showNotice(const QString& text) {
    ui_->noticeLabel->setText(text);
    emit notice(text);
}

void AuditView::checkIdle() {
    if (!open_ || !idleMilliseconds_)
        return;
    const qint64 idle = idleMilliseconds_();
    // With a 30000 ms timeout, 15000 ms idle gives 15000 * 1000 / 30000 = 500, half the bar. The
    // value is capped at 1000, and max(1, ...) guards against a zero timeout.
    ui_->idleBar->setValue(int(std::min<qint64>(1000, idle * 1000 / std::max(1, timeout_))));
    if (idle >= timeout_)
        closeAudit();
}

void AuditView::refreshLoginHint() {
    // The hint is cleared only while the label still shows it, so other notices stay after login.
    if (!loggedIn(operator_))
        ui_->noticeLabel->setText(tr("Log in to record an action"));
    else if (ui_->noticeLabel->text() == tr("Log in to record an action"))
        ui_->noticeLabel->clear();
}

} // namespace gelmira
