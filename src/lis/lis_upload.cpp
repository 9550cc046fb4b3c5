#include "lis/lis_upload.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/paths.h"
#include "platform/string_list.h"
#include "platform/text.h"
#include "platform/xls.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <unordered_set>

namespace gelmira {

namespace {

namespace fs = std::filesystem;

const std::string& lineAt(const LisWorkList& list, size_t index) {
    static const std::string empty;
    return index < list.size() ? list[index] : empty;
}

// The text of a line from its 1-based character `position` on.
std::string from(const std::string& line, size_t position) {
    return line.size() >= position ? line.substr(position - 1) : std::string();
}

std::string field(std::string_view record, size_t number) {
    size_t start = 0;
    for (size_t n = 1; n < number; ++n) {
        size_t next = record.find('|', start);
        if (next == std::string_view::npos)
            return {};
        start = next + 1;
    }
    size_t end = record.find('|', start);
    return std::string(
        record.substr(start, end == std::string_view::npos ? record.npos : end - start));
}

template <class Pred> void eraseFromIndex1(LisWorkList& list, Pred pred) {
    if (list.size() > 1)
        list.erase(std::remove_if(list.begin() + 1, list.end(), pred), list.end());
}

// Kinds of image record the picture log keeps; all but the last are numbered.
const char* const loggedCodes[] = {"|IMXM|",       "|IMXMREV|",      "|IMIdentCo|", "|IMDilSeries|",
                                   "|IMIdentEnZ|", "|IMPanelEluat|", "|IMIdent|"};
const char* const numberedCodes[] = {"|IMXM|",       "|IMXMREV|",     "|IMIdentCo|",
                                     "|IMIdentEnZ|", "|IMDilSeries|", "|IMIdent|"};

const std::string kCassetteLine = "K7 num";

// Upload files of one sample that may wait in the LIS folder at once; the
// search for a free number stops there.
constexpr int kLastUploadNumber = 99999;

// An "Index" of the picture log as a number, wider than the program's own
// whole numbers so that the last one can still be counted on from.
long long indexValue(const std::string& text) {
    std::string digits = trim(text);
    if (!digits.empty() && digits.front() == '+')
        digits.erase(digits.begin());
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value == LLONG_MAX)
        throw ConversionError("'" + text + "' is not a valid integer value");
    return value;
}

} // namespace

std::vector<std::string> collectPictures(const LisWorkList& list, const fs::path& pictureFolder,
                                         const std::string& OID, std::string* firstKey) {
    std::vector<std::string> names;
    for (const fs::path& picture : listFiles(pictureFolder, "*.jpg"))
        names.push_back(picture.filename().string());

    std::vector<std::string> pictures;
    for (size_t i = list.size(); i-- > 1;) {
        if (!containsText(list[i], kCassetteLine))
            continue;
        const std::string key = from(list[i], 8);
        if (firstKey)
            *firstKey = key;
        // Pictures are filed under the safe form of the names from the result file.
        const std::string pattern = safeFileName(OID) + "*_" + safeFileName(key) + "*.jpg";
        for (const std::string& name : names)
            if (matchesWildcard(name, pattern))
                pictures.push_back(name);
    }
    noDup(pictures);
    return pictures;
}

void markReverseDiluent(LisWorkList& list) {
    const size_t n = list.size();
    for (size_t i = 1; i < n; ++i) {
        std::string& line = list[i];
        if (!startsWith(line, "test"))
            continue;
        if (!startsWith(lineAt(list, i + 1), "REV") && !startsWith(lineAt(list, i + 2), "REV"))
            continue;
        if (size_t caret = line.find('^'); caret != std::string::npos)
            line.insert(caret, "REV");
        else
            line += "REV";
        if (i + 1 < list.size())
            list[i + 1].clear();
    }
}

void removeEmptyLines(LisWorkList& list) {
    eraseFromIndex1(list, [](const std::string& line) { return line.empty(); });
}

std::vector<std::string> placePictures(LisWorkList& list,
                                       const std::vector<std::string>& pictures) {
    std::vector<std::string> notFound;
    for (size_t i = 1; i < list.size(); ++i) {
        // Only cassette lines stand for pictures: the tail of a short patient,
        // order or test line ("test ABScr" gives "Scr") must not let a picture
        // take the place of that line.
        if (!startsWith(list[i], kCassetteLine))
            continue;
        const std::string key = from(list[i], 8);
        if (key.empty())
            continue;
        // The pictures were filed, and found, under the safe form of the key.
        const std::string wanted = "_" + safeFileName(key);
        const std::string original = list[i];
        bool placed = false;
        for (const std::string& picture : pictures) {
            if (containsText(picture, wanted)) {
                list[i] = picture;
                placed = true;
            }
        }
        if (!placed)
            notFound.push_back(original);
    }
    return notFound;
}

void removeEmptyAndRevLines(LisWorkList& list) {
    eraseFromIndex1(list, [](const std::string& line) { return line.empty() || line == "REV"; });
}

void removeRepeatedLines(LisWorkList& list) {
    for (size_t i = list.size(); i-- > 2;)
        if (list[i] == list[i - 1])
            list.erase(list.begin() + long(i));
}

void addTestLinePerPicture(LisWorkList& list) {
    std::string a, b, testName;
    bool pictureSeen = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string& line = list[i];
        if (containsText(line, ".JPG")) {
            pictureSeen = true;
            const size_t first = line.find('_');
            a = line.substr(0, first);
            if (first == std::string::npos) {
                b.clear();
            } else {
                const size_t second = line.find('_', first + 1);
                b = second == std::string::npos ? std::string()
                                                : line.substr(first + 1, second - first - 1);
            }
        } else if (containsText(line, "test")) {
            testName = from(line, 6);
        }
        const std::string samePicture = a + "_" + b;
        const std::string testLine = "test " + testName;
        // A line that already follows its own copy of the test line gets no
        // further one: a test name that holds the sample and request of the
        // picture would otherwise add copies without end.
        if (pictureSeen && i > 0 && containsText(line, samePicture) &&
            containsText(list[i - 1], samePicture) && list[i - 1] != testLine) {
            // The loop goes on with the picture line, now after its own test line.
            list.insert(list.begin() + long(i), testLine);
        }
    }
}

void makeImageRecords(LisWorkList& list, const std::string& RDTtemp, const std::string& jnum) {
    int seq = 0;
    for (size_t i = 1; i < list.size(); ++i) {
        if (!startsWith(list[i], "test"))
            continue;
        const std::string tail = "|IM" + from(list[i], 6) + "|" + lineAt(list, i + 1) +
                                 "|||||F||Automatic||" + RDTtemp + "|" + jnum;
        const bool exists = std::any_of(list.begin(), list.end(), [&](const std::string& line) {
            return containsText(line, tail);
        });
        if (!exists)
            list[i] = "R|" + std::to_string(++seq) + tail;
    }
}

void keepRecordLines(LisWorkList& list) {
    list.push_back("L||");
    eraseFromIndex1(list, [](const std::string& line) {
        for (const char* record : {"H|", "P|", "O|", "R|", "M|", "L|"})
            if (containsText(line, record))
                return false;
        return true;
    });
}

namespace picture_log {

void purge(TextTable& log, const QDateTime& now) {
    const QDateTime limit = now.addDays(-7);
    for (size_t r = log.rowCount(); r-- > 1;) {
        const std::string& date = log.cell(r, Date);
        if (date.empty())
            continue;
        const QDateTime added = parseTimeStamp(date);
        if (added.isValid() && added < limit)
            log.removeRow(r);
    }
    log.setCell(0, OID, "OID");
    log.setCell(0, Test, "Test");
    log.setCell(0, JPG, "JPG");
    log.setCell(0, Index, "Index");
    log.setCell(0, Date, "Date");
}

void addRows(TextTable& log, const LisWorkList& list, const QDate& today) {
    const std::string date = shortDate(today);
    std::string sample;
    for (size_t i = 1; i < list.size(); ++i) {
        const std::string& line = list[i];
        if (startsWith(line, "O|"))
            sample = field(line, 3);
        if (!startsWith(line, "R|"))
            continue;
        for (const char* code : loggedCodes) {
            if (containsText(line, code)) {
                log.appendRow({decodeTextToUtf8(sample), decodeTextToUtf8(field(line, 3)),
                               decodeTextToUtf8(field(line, 4)), "", date});
                break;
            }
        }
    }
}

void dropRepeatedPictures(TextTable& log) {
    // The first row of a picture is the oldest; later ones go.
    std::unordered_set<std::string> seen;
    auto& rows = log.rows();
    size_t kept = std::min<size_t>(rows.size(), 1);
    for (size_t r = 1; r < rows.size(); ++r)
        if (seen.insert(log.cell(r, JPG)).second) {
            if (kept != r)
                rows[kept] = std::move(rows[r]);
            ++kept;
        }
    rows.resize(kept);
}

void numberRows(TextTable& log) {
    for (size_t r = 1; r < log.rowCount(); ++r) {
        if (!log.cell(r, Index).empty())
            continue;
        if (log.cell(r, OID) == log.cell(r - 1, OID))
            log.setCell(r, Index, std::to_string(indexValue(log.cell(r - 1, Index)) + 1));
        else
            log.setCell(r, Index, "1");
    }
}

} // namespace picture_log

void numberRecords(LisWorkList& list, const TextTable& log) {
    for (size_t k = 0; k < list.size(); ++k) {
        for (const char* code : numberedCodes) {
            if (!startsWith(list[k], "R|") || !containsText(list[k], code))
                continue;
            const std::string picture = field(list[k], 4);
            // A record without picture name has nothing to number by; numbering
            // it would put the index before every "|" of the record.
            if (picture.empty())
                continue;
            std::string index;
            const std::string jpg = decodeTextToUtf8(picture);
            for (size_t r = log.rowCount(); r-- > 1;) {
                if (log.cell(r, picture_log::JPG) == jpg) {
                    index = log.cell(r, picture_log::Index);
                    break;
                }
            }
            for (std::string& line : list)
                if (startsWith(line, "R|") && containsText(line, code) &&
                    containsText(line, picture + "|"))
                    line = replaceAllNoCase(line, "|" + picture, index + "|" + picture);
        }
    }
}

fs::path writeUploadFile(const fs::path& folder, const std::string& prefix, const std::string& OID,
                         const std::string& bytes) {
    checkWritableFolder(folder);
    // The LIS never sees a half-written file, and a file another writer
    // created meanwhile is never replaced.
    const std::string stem = prefix + safeFileName(OID) + "_";
    return writeNewFile(
        folder, [&](int k) { return stem + std::to_string(k) + ".UPL"; }, 0, kLastUploadNumber,
        bytes);
}

namespace {

void logMissingCassette(const fs::path& logFile, const QDateTime& now, const std::string& OID,
                        const std::string& cassetteLine) {
    const std::string rule = "----------------------------------------------";
    logLine(logFile, rule);
    logLine(logFile,
            timeStamp(now) + " K7 not found for " + OID + " " + cassetteLine + "        :-(");
    logLine(logFile, rule);
}

} // namespace

LisUploadResult writeLisUpload(const LisWorkList& workList, const std::string& OID,
                               const std::string& RDTtemp, const std::string& jnum,
                               const LisUploadPaths& paths, const QDateTime& now) {
    LisUploadResult result;
    LisWorkList list = workList;

    result.pictures = collectPictures(list, paths.pictureFolder, OID, &result.firstKey);
    markReverseDiluent(list);
    removeEmptyLines(list);
    const std::vector<std::string> missingCassettes = placePictures(list, result.pictures);
    removeEmptyAndRevLines(list);
    removeRepeatedLines(list);
    addTestLinePerPicture(list);
    makeImageRecords(list, RDTtemp, jnum);
    removeEmptyLines(list);
    keepRecordLines(list);

    // Nothing is logged for an upload that cannot be written.
    checkWritableFolder(paths.infoToLis);

    TextTable log;
    if (fileExists(paths.pictureLog))
        log = readXls(paths.pictureLog);
    picture_log::purge(log, now);
    picture_log::addRows(log, list, now.date());
    picture_log::dropRepeatedPictures(log);
    try {
        picture_log::numberRows(log);
    } catch (const ConversionError& e) {
        throw GelmiraError(paths.pictureLog.string() + ": an Index is not a number: " + e.what());
    }
    numberRecords(list, log);
    for (const std::string& cassette : missingCassettes)
        logMissingCassette(paths.logFile, now, OID, cassette);
    writeXls(paths.pictureLog, log);

    result.uploadFile = writeUploadFile(paths.infoToLis, paths.prefix, OID, joinLinesCrLf(list));
    result.lines = std::move(list);
    return result;
}

} // namespace gelmira
