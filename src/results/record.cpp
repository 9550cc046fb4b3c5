/*
 * Splits result-file record lines at "|" and fields at "^", tells a record's type from its first
 * two characters and checks its "|" count against that type. The free functions copy each piece
 * into a new string. RecordCursor instead keeps one position in a line: skipPast moves it forward,
 * and takeUpTo only reads ahead.
 */
#include "results/record.h"

#include <algorithm>

namespace gelmira {

RecordType recordType(std::string_view line) {
    // A type letter counts only when "|" follows it directly, so "H|..." is a header while "Hx" or
    // a lowercase "h|" is Other.
    if (line.size() < 2 || line[1] != '|')
        return RecordType::Other;
    switch (line[0]) {
    case 'H':
        return RecordType::Header;
    case 'P':
        return RecordType::Patient;
    case 'O':
        return RecordType::Order;
    case 'R':
        return RecordType::Result;
    case 'M':
        return RecordType::Manufacturer;
    case 'L':
        return RecordType::Terminator;
    default:
        return RecordType::Other;
    }
}

int requiredSeparators(RecordType type) {
    switch (type) {
    case RecordType::Header:
        return 13;
    case RecordType::Patient:
        return 34;
    case RecordType::Order:
        return 30;
    case RecordType::Result:
        return 13;
    case RecordType::Manufacturer:
        return 5;
    case RecordType::Terminator:
        return 2;
    case RecordType::Other:
        break;
    }
    return -1;
}

int separatorCount(std::string_view line) {
    return static_cast<int>(std::count(line.begin(), line.end(), '|'));
}

bool hasRequiredSeparators(std::string_view line) {
    int required = requiredSeparators(recordType(line));
    // The -1 that requiredSeparators gives for Other lets lines of unknown kind pass without being
    // counted.
    return required < 0 || separatorCount(line) == required;
}

namespace {

std::string piece(std::string_view text, char mark, int n) {
    // Below 1 there is no such piece, so the result is empty.
    if (n < 1)
        return {};
    std::size_t start = 0;
    // Skips n-1 marks: piece("H|a|b", '|', 2) skips one and returns "a"; n = 4 runs out of marks
    // and returns empty.
    for (int i = 1; i < n; ++i) {
        std::size_t at = text.find(mark, start);
        if (at == std::string_view::npos)
            return {};
        start = at + 1;
    }
    std::size_t end = text.find(mark, start);
    return std::string(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
}

} // namespace

std::string recordField(std::string_view line, int n) {
    return piece(line, '|', n);
}

std::vector<std::string> recordFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = line.find('|', start);
        // Adjacent or trailing separators give empty fields, so "R||x|" yields "R", "", "x", "".
        fields.emplace_back(
            line.substr(start, at == std::string_view::npos ? line.npos : at - start));
        if (at == std::string_view::npos)
            return fields;
        start = at + 1;
    }
}

std::string fieldComponent(std::string_view field, int k) {
    return piece(field, '^', k);
}

bool RecordCursor::skipPast(char mark, int times) {
    for (int i = 0; i < times; ++i) {
        const std::size_t at =
            pos_ < line_.size() ? line_.find(mark, pos_) : std::string_view::npos;
        if (at == std::string_view::npos) {
            pos_ = line_.size();
            return false;
        }
        pos_ = at + 1;
    }
    return true;
}

std::string RecordCursor::takeUpTo(char mark) const {
    if (pos_ >= line_.size())
        return {};
    std::size_t at = line_.find(mark, pos_);
    return std::string(line_.substr(pos_, at == std::string_view::npos ? line_.npos : at - pos_));
}

} // namespace gelmira
