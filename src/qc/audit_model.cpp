/*
 * Serves the audit records to a Qt view through an index list: shown_ holds, in ascending order,
 * the positions in rows_.records that pass filters_, and every view row is translated through it.
 * setRows and refilter rebuild that list inside a model reset, while setFilter and clearFilters
 * change filters_ first and then call refilter. Edits to the Action column never touch rows_.
 * setData emits actionEdited, and the new text comes back through replaceLine, which swaps the
 * record in place.
 */
#include "qc/audit_model.h"

#include "platform/text.h"

namespace gelmira {

AuditModel::AuditModel(QObject* parent) : QAbstractTableModel(parent) {}

void AuditModel::setRows(AuditRows rows, bool keepFilters) {
    beginResetModel();
    rows_ = std::move(rows);
    // Pads or trims the bands to one per record, so data and shownRows can index bands by record
    // position.
    rows_.bands.resize(rows_.records.size());
    if (!keepFilters)
        filters_ = {};
    // Lists of columns outside kFilterColumns stay empty, so filterList returns nothing for them.
    for (auto& list : lists_)
        list.clear();
    for (size_t column : kFilterColumns)
        lists_[column] = filterValues(rows_.records, column);
    shown_.clear();
    shown_.reserve(rows_.records.size());
    // Walking positions upward keeps shown_ sorted, which the binary search in replaceLine relies
    // on.
    for (uint32_t r = 0; r < rows_.records.size(); ++r)
        if (filters_.matches(rows_.records[r]))
            shown_.push_back(r);
    endResetModel();
    // Header text colours depend on the filters, so the header is asked to repaint as well.
    emit headerDataChanged(Qt::Horizontal, 0, int(kAuditColumns) - 1);
}

AuditRows AuditModel::shownRows() const {
    AuditRows rows;
    rows.layout = rows_.layout;
    rows.records.reserve(shown_.size());
    for (uint32_t r : shown_) {
        rows.records.push_back(rows_.records[r]);
        rows.bands.push_back(rows_.bands[r]);
    }
    return rows;
}

const std::vector<std::string>& AuditModel::filterList(size_t column) const {
    return lists_[column];
}

void AuditModel::refilter() {
    beginResetModel();
    shown_.clear();
    for (uint32_t r = 0; r < rows_.records.size(); ++r)
        if (filters_.matches(rows_.records[r]))
            shown_.push_back(r);
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, int(kAuditColumns) - 1);
}

void AuditModel::setFilter(size_t column, std::optional<std::string> value) {
    // An out-of-range column, or the value the column already has, changes nothing and skips the
    // model reset.
    if (column >= kAuditColumns || filters_.values[column] == value)
        return;
    filters_.values[column] = std::move(value);
    refilter();
}

void AuditModel::clearFilters() {
    if (!filters_.active())
        return;
    filters_ = {};
    refilter();
}

void AuditModel::setActionEditable(bool editable) {
    if (editable_ == editable)
        return;
    editable_ = editable;
    if (!shown_.empty())
        emit dataChanged(index(0, int(kActionColumn)), index(rowCount() - 1, int(kActionColumn)));
}

void AuditModel::replaceLine(const std::string& oldLine, const std::string& newLine) {
    for (size_t r = 0; r < rows_.records.size(); ++r) {
        if (rows_.records[r].line() != oldLine)
            continue;
        rows_.records[r] = QcRecord(newLine);
        // Finds r in the sorted shown_. For example, shown_ = {0, 3, 7} and r = 3 gives view row
        // 1, while a hidden r = 5 is not found and nothing is repainted. Filters and filter lists
        // are not reapplied here.
        const auto shown = std::lower_bound(shown_.begin(), shown_.end(), uint32_t(r));
        if (shown != shown_.end() && *shown == r) {
            const int row = int(shown - shown_.begin());
            emit dataChanged(index(row, 0), index(row, int(kAuditColumns) - 1));
        }
        // Only the first record holding the old line is replaced.
        return;
    }
}

int AuditModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

int AuditModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(kAuditColumns);
}

QVariant AuditModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= shown_.size())
        return {};
    const size_t r = shown_[size_t(index.row())];
    const QcRecord& rec = rows_.records[r];
    const size_t column = size_t(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return decodeText(rec.field(column));
    case Qt::BackgroundRole:
        // A verdict colour takes precedence over the row banding.
        if (auto verdict = verdictColour(rec, column))
            return *verdict;
        return rows_.bands[r] ? kBandCaption : kBandWhite;
    default:
        return {};
    }
}

QVariant AuditModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= kAuditColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromStdString(auditTitles(rows_.layout)[size_t(section)]);
    if (role == Qt::ForegroundRole && isFiltered(size_t(section)))
        return QColor(Qt::red);
    return {};
}

Qt::ItemFlags AuditModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (editable_ && index.column() == int(kActionColumn))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool AuditModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !editable_ || index.column() != int(kActionColumn) ||
        size_t(index.row()) >= shown_.size())
        return false;
    // Nothing is stored here, so the cell keeps its old text until replaceLine delivers the new
    // line.
    emit actionEdited(record(index.row()).line(), value.toString().toStdString());
    return true;
}

} // namespace gelmira
