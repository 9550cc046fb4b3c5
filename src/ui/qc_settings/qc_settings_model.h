#pragma once

#include "qc/qc_targets.h"

#include <QAbstractTableModel>
#include <set>
#include <utility>
#include <vector>

namespace gelmira {

// The "Set QC" table: the tube rows of the qualitative workbook, showing the
// label column (B) and the test columns (I on); the title row is the header,
// the descriptive columns and the row of column maxima stay hidden. Test cells
// are editable; cells a save refused are red.
class QcSettingsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit QcSettingsModel(QObject* parent = nullptr);

    void setSettings(QcSettings settings);
    const QcSettings& settings() const { return settings_; }
    // The cells the last save refused (grid coordinates); empty after a save
    // that went through.
    void setInvalid(const std::vector<QcSettingsCell>& cells);
    bool isInvalid(size_t gridRow, size_t gridColumn) const;

    // Grid coordinates of a model index.
    size_t gridRow(int row) const { return size_t(row) + 1; }
    size_t gridColumn(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QcSettings settings_;
    std::set<std::pair<size_t, size_t>> invalid_;
};

} // namespace gelmira
