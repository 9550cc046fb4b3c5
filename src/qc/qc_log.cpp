/*
 * Builds, parses, writes and tidies the comma-separated QC log. Record lines are built from a
 * result and its well texts, and fields are split with optional double-quote quoting. The file
 * keeps its BOM flag and CR LF endings across rewrites. Tidying keeps the log in case-insensitive
 * order, without repeats and with one title line first. The cache overload remembers the last tidy
 * bytes, so a later call only merges the appended lines.
 */
#include "qc/qc_log.h"

#include "platform/files.h"
#include "platform/string_list.h"
#include "platform/text.h"

#include <algorithm>

namespace gelmira {

namespace {

std::string part(const std::string& text, size_t from1, size_t length) {
    // from1 is 1-based. A start past the end, or 0 (which wraps around), gives ""; substr clips
    // the length at the end of the text.
    if (from1 - 1 >= text.size())
        return {};
    return text.substr(from1 - 1, length);
}

const std::string& well(const WellTexts& texts, int column) {
    static const std::string empty;
    // Columns 1 to 6 map to indices 0 to 5. Any other column gets a static empty string, so the
    // returned reference stays valid.
    return column >= 1 && column <= 6 ? texts[size_t(column - 1)] : empty;
}

} // namespace

const std::vector<std::string>& qcLogTitles() {
    static const std::vector<std::string> titles{
        "Date Time", "InstrID", "OID",    "Lot",    "QCperdate", "Tub",          "K7ID",
        "K7Lot",     "Test",    "Res",    "col.",   "Test",      "Res Sub Test", "Com Test",
        "QC Val",    "QCVal2",  "Check1", "Check2", "Action",    "User"};
    return titles;
}

std::string rdText(const std::string& RDT) {
    // Rearranges a compact yyyyMMddhhmmss stamp: "20240305090700" gives "05/03/2024 09:07:00". A
    // shorter input leaves the missing parts empty but keeps every separator.
    return part(RDT, 7, 2) + "/" + part(RDT, 5, 2) + "/" + part(RDT, 1, 4) + " " + part(RDT, 9, 2) +
           ":" + part(RDT, 11, 2) + ":" + part(RDT, 13, 2);
}

std::string withTwoDigitDay(const std::string& text) {
    // A '/' at index 1 means a one-digit day, so "5/03/2024" becomes "05/03/2024". The month is
    // not padded.
    if (text.find('/') == 1)
        return "0" + text;
    return text;
}

std::string cutBeforePlus(const std::string& grade) {
    return grade.substr(0, grade.find('+'));
}

std::string qcRecordLine(const CurrentResult& r, const std::string& RDText, int column,
                         const QcVerdict& verdict) {
    // Eighteen fields are joined with plain commas and no quoting. The Action and User columns are
    // not written, so QcRecord reads them as empty.
    const std::vector<std::string> fields{RDText,
                                          r.IID,
                                          r.OID,
                                          r.QCLot,
                                          r.QCperdate,
                                          r.QCTube,
                                          r.KID,
                                          r.KLot,
                                          "", // Test
                                          "", // Res
                                          std::to_string(column),
                                          well(r.NomTest, column),
                                          cutBeforePlus(well(r.ResTest, column)),
                                          well(r.ComTest, column),
                                          "", // QCValue
                                          verdict.QCValue2,
                                          "", // QCFlag
                                          verdict.QCFlag2};
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += fields[i];
    }
    return line;
}

std::string outOfRangeLine(const std::string& timeStamp, const std::string& user,
                           const CurrentResult& r, const std::string& QCFlag2) {
    const std::string QCFlag; // never set
    return timeStamp + " QC out of range ! User: " + user + " Instr: " + r.IID +
           " OrderID: " + r.OID + " K7lot: " + r.KLot + " QCFlag: " + QCFlag + "  " + QCFlag2;
}

std::vector<std::pair<size_t, size_t>> qcLogFieldSpans(std::string_view line) {
    std::vector<std::pair<size_t, size_t>> spans;
    size_t begin = 0;
    bool quoted = false;
    // A quote opens quoting only as a field's first character; anywhere else it is literal. Inside
    // quotes a comma does not split, and a doubled quote is skipped. Spans keep the quotes, and
    // there is always at least one: a,"b,c",d gives [0,1), [2,7) and [8,9), and an empty line
    // gives one empty span.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size()) {
            spans.emplace_back(begin, i);
            break;
        }
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"')
                    ++i; // a doubled quote inside a quoted field
                else
                    quoted = false;
            }
        } else if (c == '"' && i == begin) {
            quoted = true;
        } else if (c == ',') {
            spans.emplace_back(begin, i);
            begin = i + 1;
        }
    }
    return spans;
}

std::vector<std::string> splitQcLogLine(std::string_view line) {
    std::vector<std::string> fields;
    for (const auto& [begin, end] : qcLogFieldSpans(line)) {
        std::string_view raw = line.substr(begin, end - begin);
        if (raw.empty() || raw.front() != '"') {
            fields.emplace_back(raw);
            continue;
        }
        std::string value;
        bool quoted = true;
        // Reading starts after the opening quote. Once the closing quote is passed, further
        // characters are appended as they are, so "ab"c yields abc. An unclosed quote takes the
        // rest of the field.
        for (size_t i = 1; i < raw.size(); ++i) {
            if (quoted && raw[i] == '"') {
                if (i + 1 < raw.size() && raw[i + 1] == '"') {
                    value += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                value += raw[i];
            }
        }
        fields.push_back(std::move(value));
    }
    return fields;
}

std::string viewSavedLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        const std::string& f = fields[i];
        // An empty field is written as two quotes, which splitQcLogLine reads back as empty. Such
        // a line always takes QcRecord's quoted path.
        if (f.empty()) {
            line += "\"\"";
        } else if (f.find('"') != std::string::npos || f.find(',') != std::string::npos) {
            line += '"';
            for (char c : f) {
                if (c == '"')
                    line += '"';
                line += c;
            }
            line += '"';
        } else {
            line += f;
        }
    }
    return line;
}

bool isQcLogTitleLine(std::string_view line) {
    // The view may have cleared the first title before saving, so the next two
    // titles identify the row as well.
    const auto& titles = qcLogTitles();
    // A line that neither starts with a quote or the first title nor contains the second title
    // cannot pass either test below, so the costly split is skipped.
    if (!line.starts_with('"') && !line.starts_with(titles[0]) &&
        line.find(titles[1]) == std::string_view::npos)
        return false; // the quick answer for the records of a big log
    const std::vector<std::string> fields = splitQcLogLine(line);
    return (!fields.empty() && fields[0] == titles[0]) ||
           (fields.size() >= 3 && fields[1] == titles[1] && fields[2] == titles[2]);
}

QcLogFile readQcLogFile(const std::filesystem::path& file) {
    const std::string bytes = readFileBytes(file);
    QcLogFile log;
    // utf8Bom records whether the file began with the UTF-8 byte order mark, and writeQcLogFile
    // puts the mark back ahead of the CR LF-joined lines.
    log.utf8Bom = bytes.starts_with("\xEF\xBB\xBF");
    log.lines = splitLines(bytes);
    return log;
}

void writeQcLogFile(const std::filesystem::path& file, const QcLogFile& log) {
    writeFileAtomically(file, (log.utf8Bom ? "\xEF\xBB\xBF" : "") + joinLinesCrLf(log.lines));
}

std::vector<std::string> tidiedQcLogLines(std::vector<std::string> lines) {
    // After a QC cassette the log is its sorted self plus a few lines appended
    // at the end: the sorted run at the front is kept as it is and only the rest
    // is sorted and merged into it, so a big log costs one pass, not a sort.
    std::string title;
    std::erase_if(lines, [&title](const std::string& line) {
        if (line.empty())
            return true;
        if (isQcLogTitleLine(line)) {
            if (title.empty())
                title = line;
            return true;
        }
        return false;
    });
    // The sorted run is the longest prefix in strictly increasing compareNoCase order, so a
    // repeated line also ends it.
    size_t sortedRun = lines.empty() ? 0 : 1;
    while (sortedRun < lines.size() && compareNoCase(lines[sortedRun - 1], lines[sortedRun]) < 0)
        ++sortedRun;
    if (sortedRun < lines.size()) {
        std::vector<std::string> rest(std::make_move_iterator(lines.begin() + long(sortedRun)),
                                      std::make_move_iterator(lines.end()));
        lines.resize(sortedRun);
        // The merge below relies on rest being in compareNoCase order after noDup, just as the run
        // is.
        noDup(rest);
        std::vector<std::string> merged;
        merged.reserve(lines.size() + rest.size());
        size_t a = 0, b = 0;
        while (a < lines.size() || b < rest.size()) {
            if (b == rest.size()) {
                merged.push_back(std::move(lines[a++]));
                continue;
            }
            if (a == lines.size()) {
                merged.push_back(std::move(rest[b++]));
                continue;
            }
            const int order = compareNoCase(lines[a], rest[b]);
            // Example: lines A, C, E, B, C give the run A, C, E and the rest B, C. Merging yields
            // A, B, C, E, and the second C is dropped as equal.
            if (order <= 0) {
                if (order == 0)
                    ++b; // the line met first in the file stays
                merged.push_back(std::move(lines[a++]));
            } else {
                merged.push_back(std::move(rest[b++]));
            }
        }
        lines = std::move(merged);
    }
    if (!title.empty())
        lines.insert(lines.begin(), title);
    return lines;
}

namespace {

// Already sorted, without repeats or empty lines, a title line only first:
// what the log is between two QC cassettes.
template <typename Line> bool isTidy(const std::vector<Line>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty())
            return false;
        if (i == 0)
            continue;
        if (isQcLogTitleLine(lines[i]))
            return false;
        // The entry at index 1 is not compared with a title at index 0, because the title does not
        // sort among the records.
        if ((i > 1 || !isQcLogTitleLine(lines[0])) && compareNoCase(lines[i - 1], lines[i]) >= 0)
            return false;
    }
    return true;
}

} // namespace

std::string readTidiedQcLogText(const std::filesystem::path& file) {
    if (!fileExists(file))
        return {};
    std::string bytes = readFileBytes(file);
    // The tidy check runs on views of the bytes just read, so an already tidy log is never copied
    // into lines or rewritten.
    if (isTidy(splitLineViews(bytes)))
        return bytes; // nothing changed since the last tidying: nothing to write
    QcLogFile log{splitLines(bytes), bytes.starts_with("\xEF\xBB\xBF")};
    log.lines = tidiedQcLogLines(std::move(log.lines));
    writeQcLogFile(file, log);
    return (log.utf8Bom ? "\xEF\xBB\xBF" : "") + joinLinesCrLf(log.lines);
}

void tidyQcLogFile(const std::filesystem::path& file) {
    readTidiedQcLogText(file);
}

namespace {

void remember(QcLogTidyCache& cache, const std::filesystem::path& file, const QcLogFile& log) {
    cache.file = file;
    cache.utf8Bom = log.utf8Bom;
    cache.bytes = (log.utf8Bom ? "\xEF\xBB\xBF" : "") + joinLinesCrLf(log.lines);
    cache.lineStarts.clear();
    cache.lineStarts.reserve(log.lines.size());
    // The offsets count the BOM's three bytes and the two bytes of CR LF after every line,
    // matching how bytes was joined.
    size_t at = log.utf8Bom ? 3 : 0;
    for (const std::string& line : log.lines) {
        cache.lineStarts.push_back(at);
        at += line.size() + 2;
    }
    cache.valid = true;
}

std::string_view cachedLine(const QcLogTidyCache& cache, size_t i) {
    const size_t begin = cache.lineStarts[i];
    // Each line ends two bytes before the next line's start, or before the end of bytes for the
    // last line, which drops its CR LF.
    const size_t end =
        (i + 1 < cache.lineStarts.size() ? cache.lineStarts[i + 1] : cache.bytes.size()) - 2;
    return std::string_view(cache.bytes).substr(begin, end - begin);
}

} // namespace

void tidyQcLogFile(const std::filesystem::path& file, QcLogTidyCache& cache) {
    if (!fileExists(file)) {
        cache.valid = false;
        return;
    }
    const std::string bytes = readFileBytes(file);
    // The fast path needs the file to begin with exactly the bytes last tidied. Any edit,
    // reordering or deletion earlier in the file forces the full path.
    const bool onlyAppended = cache.valid && cache.file == file &&
                              bytes.size() >= cache.bytes.size() &&
                              std::string_view(bytes).substr(0, cache.bytes.size()) == cache.bytes;
    std::vector<std::string> added;
    if (onlyAppended) {
        added = splitLines(std::string_view(bytes).substr(cache.bytes.size()));
        std::erase_if(added, [](const std::string& line) { return line.empty(); });
    }
    const bool titleAdded = std::any_of(
        added.begin(), added.end(), [](const std::string& line) { return isQcLogTitleLine(line); });
    // A new title line, a changed prefix, another file or an empty cache all take the full tidy.
    // It rewrites the file only when the lines are out of order, and it always refreshes the
    // cache.
    if (!onlyAppended || titleAdded || cache.bytes.empty()) {
        QcLogFile log{splitLines(bytes), bytes.starts_with("\xEF\xBB\xBF")};
        if (!isTidy(log.lines)) {
            log.lines = tidiedQcLogLines(std::move(log.lines));
            writeQcLogFile(file, log);
        }
        remember(cache, file, log);
        return;
    }
    // When only blank lines were appended, added is empty but the sizes differ. The code below
    // then rewrites the cached bytes without those lines.
    if (added.empty() && bytes.size() == cache.bytes.size())
        return; // nothing appended since the last tidying

    // The few new lines, sorted, go where they belong among the tidy rest.
    noDup(added);
    const size_t count = cache.lineStarts.size();
    const size_t first = count > 0 && isQcLogTitleLine(cachedLine(cache, 0)) ? 1 : 0;
    std::string out;
    out.reserve(bytes.size());
    size_t copiedUpTo = 0; // bytes of the cache already in `out`
    size_t searchFrom = first;
    for (const std::string& line : added) {
        // This is a lower-bound search starting at searchFrom. Because added is in order after
        // noDup, each line goes at or after the place where the previous one went.
        size_t low = searchFrom, high = count;
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (compareNoCase(cachedLine(cache, mid), line) < 0)
                low = mid + 1;
            else
                high = mid;
        }
        searchFrom = low;
        if (low < count && compareNoCase(cachedLine(cache, low), line) == 0)
            continue; // the line already in the log stays
        // Each new line is spliced in before the cached line at low: the cached bytes up to that
        // point are copied first, so out is built in one forward pass.
        const size_t at = low < count ? cache.lineStarts[low] : cache.bytes.size();
        out.append(cache.bytes, copiedUpTo, at - copiedUpTo);
        copiedUpTo = at;
        out += line;
        out += "\r\n";
    }
    out.append(cache.bytes, copiedUpTo, std::string::npos);
    writeFileAtomically(file, out);
    cache.bytes = std::move(out);
    cache.lineStarts.clear();
    size_t at = cache.utf8Bom ? 3 : 0;
    // lineStarts is rebuilt by scanning for line feeds, starting after the BOM. cache.file and
    // cache.utf8Bom stay as they were.
    while (at < cache.bytes.size()) {
        cache.lineStarts.push_back(at);
        at = cache.bytes.find('\n', at) + 1;
    }
}

TextTable loadQcLogTable(const std::filesystem::path& file) {
    TextTable table;
    for (const std::string& line : readQcLogFile(file).lines) {
        std::vector<std::string> fields = splitQcLogLine(line);
        // Short rows are padded to kQcViewFields, while longer rows keep all their fields. Empty
        // lines and title lines are loaded as rows too.
        if (fields.size() < size_t(kQcViewFields))
            fields.resize(kQcViewFields);
        table.appendRow(std::move(fields));
    }
    return table;
}

} // namespace gelmira
