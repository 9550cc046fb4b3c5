#include "results/rebuild.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/settings.h"
#include "platform/string_list.h"
#include "platform/text.h"
#include "results/record.h"

#include <algorithm>
#include <set>
#include <utility>

namespace gelmira {

namespace {

// Position just after the n-th "|" of the line; npos when it has fewer.
std::size_t afterSeparator(std::string_view line, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        std::size_t found = line.find('|', at);
        if (found == std::string_view::npos)
            return std::string_view::npos;
        at = found + 1;
    }
    return at;
}

// Everything after the n-th "|"; empty when the line has fewer.
std::string afterNth(std::string_view line, int n) {
    std::size_t at = afterSeparator(line, n);
    return at == std::string_view::npos ? std::string() : std::string(line.substr(at));
}

// Everything from the n-th "|" on, that separator included.
std::string fromNth(std::string_view line, int n) {
    std::size_t at = afterSeparator(line, n);
    return at == std::string_view::npos ? std::string() : std::string(line.substr(at - 1));
}

std::vector<std::string> splitFields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find('|', start);
        fields.emplace_back(
            text.substr(start, at == std::string_view::npos ? text.npos : at - start));
        if (at == std::string_view::npos)
            break;
        start = at + 1;
    }
    return fields;
}

// Body fields first..last (1-based), joined with "|"; missing fields are empty.
std::string joinFields(const std::vector<std::string>& fields, std::size_t first,
                       std::size_t last) {
    std::string out;
    for (std::size_t i = first; i <= last; ++i) {
        if (i > first)
            out += '|';
        if (i <= fields.size())
            out += fields[i - 1];
    }
    return out;
}

// Cassette ID and well number of a well record, read the way the walk reads them.
std::pair<std::string, std::string> cassetteAndWell(std::string_view line) {
    RecordCursor c(line);
    c.skipPast('|', 2);
    c.skipPast('^');
    std::string well = c.takeUpTo('^');
    c.skipPast('^');
    return {c.takeUpTo('^'), std::move(well)};
}

bool entryLess(const WellEntry& a, const WellEntry& b) {
    if (int k = compareNoCase(a.cassetteId, b.cassetteId))
        return k < 0;
    // Two IDs that differ only in case are two cassettes: their wells stay apart.
    if (a.cassetteId != b.cassetteId)
        return a.cassetteId < b.cassetteId;
    if (int w = compareNoCase(a.wellNumber, b.wellNumber))
        return w < 0;
    return compareNoCase(a.body, b.body) < 0;
}

} // namespace

RebuiltFile rebuildLines(const std::vector<std::string>& lines) {
    RebuiltFile out;
    std::string headerPiece, patientPiece, orderPiece, requestPiece;
    for (const auto& line : lines) {
        switch (recordType(line)) {
        case RecordType::Header:
            headerPiece = afterNth(line, 4);
            break;
        case RecordType::Patient:
            // A P record of the rebuild's own form (one "|" fewer than the
            // instrument writes) is read as the instrument's, so that a file
            // rebuilt twice comes out as rebuilt once.
            patientPiece = fromNth(line, 2) + (occurrencesOfChar(line, '|') == 33 ? "|" : "");
            break;
        case RecordType::Order:
            orderPiece = afterNth(line, 2);
            break;
        case RecordType::Result:
            requestPiece = fromNth(line, 2);
            break;
        case RecordType::Manufacturer: {
            auto [cassette, well] = cassetteAndWell(line);
            out.lastCassetteId = cassette;
            out.entries.push_back(
                {std::move(cassette), std::move(well),
                 headerPiece + patientPiece + orderPiece + requestPiece + fromNth(line, 2)});
            break;
        }
        default:
            break;
        }
    }

    // Sorted by cassette ID, well number and the rest without regard to case;
    // of two readings of the same well of the same cassette the first stays.
    std::stable_sort(out.entries.begin(), out.entries.end(), entryLess);
    std::set<std::pair<std::string, std::string>> seen;
    std::erase_if(out.entries, [&](const WellEntry& e) {
        return !seen.insert({e.cassetteId, e.wellNumber}).second;
    });
    if (out.entries.empty())
        return out;

    // H, P and O come from the last entry; every entry carries the same pieces.
    const auto last = splitFields(out.entries.back().body);
    out.lines.push_back("H|\\^&|||" + joinFields(last, 1, 10));
    std::string patient = "P|1|";
    for (std::size_t i = 11; i <= 41; ++i)
        patient += (i <= last.size() ? last[i - 1] : std::string()) + "|";
    out.lines.push_back(std::move(patient));
    out.lines.push_back("O|1" + joinFields(last, 42, 71));

    std::string previousRequest;
    int r = 0, m = 1;
    bool first = true;
    for (const auto& entry : out.entries) {
        const auto fields = splitFields(entry.body);
        std::string request = joinFields(fields, 72, 83);
        if (first || request != previousRequest) {
            ++r;
            out.lines.push_back("R|" + std::to_string(r) + "|" + request);
            m = 1;
        }
        out.lines.push_back("M|" + std::to_string(m) + "|" + joinFields(fields, 84, 87));
        ++m;
        previousRequest = std::move(request);
        first = false;
    }
    out.lines.push_back("L||");
    return out;
}

std::optional<std::string> rebuildResultFile(const std::filesystem::path& file,
                                             const Settings& settings) {
    RebuiltFile rebuilt = rebuildLines(readLines(file));
    if (rebuilt.entries.empty())
        return rebuilt.lastCassetteId;
    if (settings.GDPRFile != "NO") {
        const auto trace = settings.home / "trace.log";
        for (const auto& entry : rebuilt.entries)
            logLine(trace,
                    timeStampNow() + " K7 " + entry.cassetteId + " well " + entry.wellNumber);
    }
    writeFileAtomically(file, joinLinesCrLf(rebuilt.lines));
    return rebuilt.lastCassetteId;
}

} // namespace gelmira
