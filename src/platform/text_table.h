#pragma once

#include <string>
#include <vector>

namespace gelmira {

// A sheet of text cells: row 0 is sheet row 1, column 0 is sheet column A.
// Cells hold UTF-8 text. Reading outside the filled area gives "".
class TextTable {
public:
    const std::string& cell(size_t row, size_t column) const {
        static const std::string empty;
        if (row >= rows_.size() || column >= rows_[row].size())
            return empty;
        return rows_[row][column];
    }

    void setCell(size_t row, size_t column, std::string text) {
        if (row >= rows_.size())
            rows_.resize(row + 1);
        if (column >= rows_[row].size())
            rows_[row].resize(column + 1);
        rows_[row][column] = std::move(text);
    }

    void appendRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    void removeRow(size_t row) {
        if (row < rows_.size())
            rows_.erase(rows_.begin() + long(row));
    }

    size_t rowCount() const { return rows_.size(); }
    size_t columnCount() const {
        size_t n = 0;
        for (const auto& row : rows_)
            n = std::max(n, row.size());
        return n;
    }

    std::vector<std::vector<std::string>>& rows() { return rows_; }
    const std::vector<std::vector<std::string>>& rows() const { return rows_; }

    bool operator==(const TextTable&) const = default;

private:
    std::vector<std::vector<std::string>> rows_;
};

} // namespace gelmira
