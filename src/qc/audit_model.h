#pragma once

#include "qc/audit_filter.h"
#include "qc/qc_reports.h"

#include <QAbstractTableModel>
#include <array>
#include <string>
#include <vector>

namespace gelmira {

// The audit view's table: the loaded records (a value copy the station sent),
// the rows the column filters leave, titles, banding and verdict colours. Only
// the Action column can be edited, and only while an operator is logged in; an
// edit is not applied here but announced (actionEdited) for the station, which
// answers with the record's new line (replaceLine).
class AuditModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit AuditModel(QObject* parent = nullptr);

    // New rows; the filter lists are built from them. `keepFilters` keeps the
    // chosen filter values (a date-range reload), otherwise they are cleared.
    void setRows(AuditRows rows, bool keepFilters = false);
    const AuditRows& allRows() const { return rows_; }
    // The rows as shown, in order, for the reports.
    AuditRows shownRows() const;
    const QcRecord& record(int row) const { return rows_.records[shown_[size_t(row)]]; }

    // The value list of a filterable column: its distinct values and one empty entry.
    const std::vector<std::string>& filterList(size_t column) const;
    // Shows only the rows holding `value` in the column; nullopt is "(All)".
    void setFilter(size_t column, std::optional<std::string> value);
    void clearFilters();
    bool isFiltered(size_t column) const { return filters_.values[column].has_value(); }

    void setActionEditable(bool editable);
    bool actionEditable() const { return editable_; }
    // The station rewrote a record: its row shows the new line from now on.
    void replaceLine(const std::string& oldLine, const std::string& newLine);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // An Action cell was edited: the record's line as loaded and the new text (UTF-8).
    void actionEdited(const std::string& loadedLine, const std::string& action);

private:
    void refilter();

    AuditRows rows_;
    std::vector<uint32_t> shown_;
    AuditFilters filters_;
    std::array<std::vector<std::string>, kAuditColumns> lists_;
    bool editable_ = false;
};

} // namespace gelmira
