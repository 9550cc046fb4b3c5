/*
 * Presents a QcSettings grid as a flat Qt table. Model row r is grid row r+1. Model column 0 is
 * the label column, and column c>0 is grid column kFirstTargetColumn+c-1. Grid row 0 feeds the
 * horizontal header, and the grid's last row is never reached. Edits are written back into the
 * grid as Windows-1252 bytes. A set of grid coordinates marked invalid paints those cells red
 * until the next setInvalid or setSettings.
 */
#include "ui/qc_settings/qc_settings_model.h"

#include "platform/text.h"

#include <QBrush>

namespace gelmira {

namespace {
// Grid column shown as model column 0; it is the only column that cannot be edited.
constexpr size_t kLabelColumn = 1;
}

QcSettingsModel::QcSettingsModel(QObject* parent) : QAbstractTableModel(parent) {}

void QcSettingsModel::setSettings(QcSettings settings) {
    beginResetModel();
    settings_ = std::move(settings);
    // Old red marks refer to the previous grid, so they are dropped inside the reset.
    invalid_.clear();
    endResetModel();
}

void QcSettingsModel::setInvalid(const std::vector<QcSettingsCell>& cells) {
    invalid_.clear();
    for (const auto& cell : cells)
        invalid_.insert({cell.row, cell.column});
    // Repaints every background at once; an empty model has no valid index to name, so no signal
    // is sent.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole});
}

bool QcSettingsModel::isInvalid(size_t gridRow, size_t gridColumn) const {
    return invalid_.count({gridRow, gridColumn}) > 0;
}

size_t QcSettingsModel::gridColumn(int column) const {
    // Column 1 maps to grid column kFirstTargetColumn, column 2 to the one after it, and so on.
    return column == 0 ? kLabelColumn : kFirstTargetColumn + size_t(column) - 1;
}

int QcSettingsModel::rowCount(const QModelIndex& parent) const {
    // Fewer than two grid rows show nothing. A 5-row grid gives 3 model rows, which are grid rows
    // 1 to 3.
    if (parent.isValid() || settings_.grid.rowCount() < 2)
        return 0;
    // Neither the title row nor the hidden row of maxima.
    return int(settings_.grid.rowCount()) - 2;
}

int QcSettingsModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    const size_t columns = settings_.grid.columnCount();
    // The label column plus each grid column from kFirstTargetColumn on; a grid with no target
    // columns still shows the label column.
    return columns > kFirstTargetColumn ? int(columns - kFirstTargetColumn) + 1 : 1;
}

QVariant QcSettingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const size_t row = gridRow(index.row());
    const size_t column = gridColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Cells hold encoded bytes, which are decoded the same way for viewing and for editing.
        return decodeText(settings_.grid.cell(row, column));
    case Qt::BackgroundRole:
        // The label column keeps the view's default background.
        if (index.column() == 0)
            return {};
        return QBrush(isInvalid(row, column) ? Qt::red : Qt::white);
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? QVariant() : QVariant(Qt::AlignCenter);
    default:
        return {};
    }
}

bool QcSettingsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Accepts only the edit role on target columns, matching what flags() marks editable.
    if (!index.isValid() || role != Qt::EditRole || index.column() == 0)
        return false;
    // The red marks stay as they are; only the next setInvalid changes them.
    settings_.grid.setCell(gridRow(index.row()), gridColumn(index.column()),
                           encodeWindows1252(value.toString()));
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags QcSettingsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() > 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant QcSettingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return decodeText(settings_.grid.cell(0, gridColumn(section)));
    // Vertical header numbers the rows from 1.
    return section + 1;
}

} // namespace gelmira
