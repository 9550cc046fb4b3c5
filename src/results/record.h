#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gelmira {

// The record types of a result file, told by the first two characters of a line.
enum class RecordType { Header, Patient, Order, Result, Manufacturer, Terminator, Other };

RecordType recordType(std::string_view line);

// The number of "|" a record of this type carries (H 13, P 34, O 30, R 13,
// M 5, L 2); -1 for lines of any other kind, which are never counted.
int requiredSeparators(RecordType type);

int separatorCount(std::string_view line);

// True when the line carries the number of "|" its record type requires; lines
// of no known type always pass.
bool hasRequiredSeparators(std::string_view line);

// Field n (1-based, field 1 is the record letter) of a record split at "|";
// empty beyond the last field.
std::string recordField(std::string_view line, int n);

// Every field of a record split at "|", field 1 first; a line without "|"
// is one field.
std::vector<std::string> recordFields(std::string_view line);

// Component k (1-based) of a field split at "^"; empty beyond the last one.
std::string fieldComponent(std::string_view field, int k);

// Reads a record line from left to right; the cursor only moves forward.
// Separators are looked for in the whole rest of the line, not only in the
// current field, which is how every reader of H, P, O, R and M lines works.
class RecordCursor {
public:
    explicit RecordCursor(std::string_view line) : line_(line) {}

    // Drops everything up to and including the next `mark`, `times` times over.
    // With no further mark the rest of the line is dropped and it returns false.
    bool skipPast(char mark, int times = 1);

    // The text from the cursor to the next `mark`, or to the end of the line
    // when there is none. The cursor stays where it is.
    std::string takeUpTo(char mark) const;

    // Everything from the cursor to the end of the line.
    std::string rest() const { return std::string(line_.substr(pos_)); }

    bool restContains(char mark) const { return line_.find(mark, pos_) != std::string_view::npos; }
    bool restContains(std::string_view text) const {
        return line_.find(text, pos_) != std::string_view::npos;
    }

    bool atEnd() const { return pos_ >= line_.size(); }
    // The character under the cursor; '\0' at the end of the line.
    char peek() const { return atEnd() ? '\0' : line_[pos_]; }

    // Back to the start of the line.
    void restart() { pos_ = 0; }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
};

} // namespace gelmira
