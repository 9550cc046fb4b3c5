// Reading Excel 97-2003 workbooks: libgsf opens the OLE2 compound document and
// hands us its "Workbook" stream; we read the BIFF8 records of the workbook's
// globals (shared strings, cell formats, the list of sheets) and of its first
// sheet. Every length a record gives is checked against the record before it
// is used, so a damaged file ends in a clear error, never in a read past it.

#include "platform/biff.h"
#include "platform/errors.h"
#include "platform/xls.h"

#include <QDate>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace gelmira {

namespace {

using namespace biff;

// Why a workbook cannot be read; readXls puts the file's name in front.
struct Unreadable {
    std::string reason;
};

[[noreturn]] void unreadable(std::string reason) {
    throw Unreadable{std::move(reason)};
}

const char* const damagedRecord = "a record of the workbook is damaged";
const char* const damagedText = "a text of the workbook is damaged";
const char* const damagedStrings = "the shared string table is damaged";

// Owns one reference to a libgsf object.
template <typename T> struct GObjectRef {
    explicit GObjectRef(T* object) : p(object) {}
    T* p;
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() {
        if (p)
            g_object_unref(p);
    }
};

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        unreadable("the file cannot be opened");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        unreadable("the file cannot be read");
    return bytes;
}

// The workbook stream of the compound document in `bytes`.
std::string workbookStream(const std::string& bytes) {
    static const bool initialised = [] {
        gsf_init();
        // A damaged document is reported to the caller, not on stderr (libgsf
        // warns in the default domain too).
        for (const char* domain : {static_cast<const char*>(nullptr), "libgsf", "libgsf:msole"})
            g_log_set_handler(
                domain,
                GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        return true;
    }();
    (void)initialised;

    if (bytes.compare(0, 4, "PK\x03\x04", 4) == 0)
        // A workbook saved in the newer format under the old name is a ZIP file.
        unreadable("it is an Excel 2007 or later workbook; save it as Excel 97-2003 (.xls)");
    if (bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        unreadable("not an Excel 97-2003 file (no compound document header)");

    GObjectRef<GsfInput> input{gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                    gsf_off_t(bytes.size()), FALSE)};
    if (!input.p)
        unreadable("the file cannot be read");
    GError* error = nullptr;
    GObjectRef<GsfInfile> ole{gsf_infile_msole_new(input.p, &error)};
    if (error)
        g_error_free(error);
    if (!ole.p)
        unreadable("the compound document structure is damaged");
    GObjectRef<GsfInput> book{gsf_infile_child_by_name(ole.p, "Workbook")};
    if (!book.p) {
        if (GObjectRef<GsfInput> older{gsf_infile_child_by_name(ole.p, "Book")}; older.p)
            unreadable("it is saved in a format older than Excel 97; save it as Excel 97-2003 "
                       "(.xls)");
        if (GObjectRef<GsfInput> sealed{gsf_infile_child_by_name(ole.p, "EncryptedPackage")};
            sealed.p)
            unreadable("the workbook is password-protected");
        unreadable("the file holds no workbook stream");
    }
    const gsf_off_t size = gsf_input_size(book.p);
    if (size < 0 || size_t(size) > bytes.size())
        unreadable("the compound document structure is damaged");
    std::string stream(size_t(size), '\0');
    if (size > 0 && !gsf_input_read(book.p, size_t(size), reinterpret_cast<guint8*>(stream.data())))
        unreadable("the compound document structure is damaged");
    return stream;
}

struct Record {
    uint16_t type = 0;
    std::string_view body;
    size_t offset = 0; // of its header in the stream
};

// Walks the records of the stream from a given offset.
class RecordCursor {
public:
    RecordCursor(std::string_view stream, size_t offset) : stream_(stream), at_(offset) {}

    // The next record; none at the end of the stream. A record that claims to
    // go on past the end means the stream was cut short.
    std::optional<Record> next() {
        if (stream_.size() < 4 || at_ > stream_.size() - 4)
            return std::nullopt;
        const size_t length = get16(stream_, at_ + 2);
        if (stream_.size() - at_ - 4 < length)
            unreadable("the workbook stream is truncated");
        Record r{get16(stream_, at_), stream_.substr(at_ + 4, length), at_};
        at_ += 4 + length;
        return r;
    }

    // The bodies of the CONTINUE records that follow.
    void appendContinues(std::vector<std::string_view>& parts) {
        while (stream_.size() >= 4 && at_ <= stream_.size() - 4 &&
               get16(stream_, at_) == recContinue) {
            parts.push_back(next()->body);
        }
    }

private:
    std::string_view stream_;
    size_t at_;
};

// UTF-16 code units as UTF-8; plain ASCII without a detour.
std::string utf8(const std::u16string& units) {
    bool ascii = true;
    for (char16_t u : units)
        if (u >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return std::string(units.begin(), units.end());
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()))
        .toStdString();
}

// Reads BIFF8 strings from a record and the CONTINUE records after it. The
// characters of a string may go on in the next record, which then starts with
// an option byte of its own (the width may change there); the formatting runs
// and phonetic data after them may go on too, without one. A string's header
// never splits.
class StringReader {
public:
    explicit StringReader(std::vector<std::string_view> parts, const char* damaged)
        : parts_(std::move(parts)), damaged_(damaged) {}

    // At the end of the last part.
    bool atEnd() {
        skipFinishedParts();
        return part_ >= parts_.size();
    }

    uint8_t take8() { return uint8_t(take(1)[0]); }
    uint16_t take16() { return get16(take(2), 0); }
    uint32_t take32() { return get32(take(4), 0); }

    // A string with a 16-bit (or 8-bit) character count.
    std::string string16() { return stringOf(take16()); }
    std::string string8() { return stringOf(take8()); }

private:
    std::string stringOf(size_t chars) {
        const uint8_t options = take8();
        const size_t runs = (options & stringRich) ? take16() : 0;
        const size_t extended = (options & stringExtended) ? take32() : 0;
        std::u16string units;
        units.reserve(chars);
        bool wide = options & stringWide;
        while (true) {
            const std::string_view here = parts_[part_].substr(at_);
            const size_t size = wide ? 2 : 1;
            const size_t n = std::min(chars - units.size(), here.size() / size);
            if (wide)
                for (size_t k = 0; k < n; ++k)
                    units += char16_t(get16(here, 2 * k));
            else
                for (size_t k = 0; k < n; ++k)
                    units += char16_t(uint8_t(here[k]));
            at_ += n * size;
            if (units.size() == chars)
                break;
            // The characters go on in the next record, after its option byte.
            if (++part_ >= parts_.size() || parts_[part_].empty())
                unreadable(damaged_);
            wide = uint8_t(parts_[part_][0]) & stringWide;
            at_ = 1;
        }
        skip(4 * runs + extended);
        return utf8(units);
    }

    void skipFinishedParts() {
        while (part_ < parts_.size() && at_ == parts_[part_].size()) {
            ++part_;
            at_ = 0;
        }
    }

    std::string_view take(size_t n) {
        skipFinishedParts();
        if (part_ >= parts_.size() || parts_[part_].size() - at_ < n)
            unreadable(damaged_);
        const std::string_view v = parts_[part_].substr(at_, n);
        at_ += n;
        return v;
    }

    void skip(size_t n) {
        while (n > 0) {
            skipFinishedParts();
            if (part_ >= parts_.size())
                unreadable(damaged_);
            const size_t here = std::min(n, parts_[part_].size() - at_);
            at_ += here;
            n -= here;
        }
    }

    std::vector<std::string_view> parts_;
    const char* damaged_;
    size_t part_ = 0;
    size_t at_ = 0;
};

// How a cell's number format shows a number.
enum class Shown { General, Date, DateTime, Time };

// Dates and times by the letters of their format ("dd/mm/yyyy", "h:mm",
// "[$-409]mmm d, yyyy", "mm:ss"); quoted text, escaped characters, colours and
// locales do not count. "m" is minutes after an hour or before seconds,
// months otherwise.
Shown shownByFormat(const std::string& format) {
    bool date = false, time = false;
    char previous = 0; // the last date or time letter
    auto nextLetter = [&](size_t from) {
        for (size_t k = from; k < format.size(); ++k) {
            const char c = char(std::tolower(static_cast<unsigned char>(format[k])));
            if (std::string_view("dyhms").find(c) != std::string_view::npos)
                return c;
            if (c == ';' || c == '"' || c == '[')
                break;
        }
        return char(0);
    };
    auto lowered = [&](size_t from, size_t count) {
        std::string part = format.substr(from, count);
        for (char& c : part)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return part;
    };
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = char(std::tolower(static_cast<unsigned char>(format[i])));
        if (c == '"') {
            const size_t end = format.find('"', i + 1);
            i = end == std::string::npos ? format.size() : end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t end = format.find(']', i + 1);
            // Elapsed time ("[h]:mm:ss") is a time; colours and locales are not.
            if (i + 1 < format.size() &&
                std::string_view("hHmMsS").find(format[i + 1]) != std::string_view::npos) {
                time = true;
                previous = 'h';
            }
            i = end == std::string::npos ? format.size() : end;
        } else if (c == 'd' || c == 'y') {
            date = true;
            previous = c;
        } else if (c == 'h' || c == 's') {
            time = true;
            previous = c;
        } else if (c == 'm') {
            size_t end = i;
            while (end + 1 < format.size() &&
                   std::tolower(static_cast<unsigned char>(format[end + 1])) == 'm')
                ++end;
            if (previous == 'h' || nextLetter(end + 1) == 's')
                time = true;
            else
                date = true;
            previous = 'm';
            i = end;
        } else if (c == 'a' && (lowered(i, 5) == "am/pm" || lowered(i, 3) == "a/p")) {
            time = true;
            i += lowered(i, 5) == "am/pm" ? 4 : 2;
        } else if (c == ';') {
            break; // the format of positive numbers decides
        }
    }
    if (date && time)
        return Shown::DateTime;
    if (date)
        return Shown::Date;
    return time ? Shown::Time : Shown::General;
}

// The formats Excel has without a FORMAT record.
Shown builtInFormat(uint16_t index) {
    if (index >= 14 && index <= 17)
        return Shown::Date;
    if ((index >= 18 && index <= 21) || (index >= 45 && index <= 47))
        return Shown::Time;
    if (index == 22)
        return Shown::DateTime;
    return Shown::General;
}

// A number as a General cell shows it: whole numbers without decimals,
// otherwise up to 15 significant digits ("2.5", "0.333333333333333", "1E+20").
std::string generalNumber(double value) {
    if (!std::isfinite(value))
        return "#NUM!";
    if (value == 0)
        return "0"; // also -0
    char buffer[64];
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.15G", value);
    return buffer;
}

// A date serial number as the cell's format shows it: "dd/MM/yyyy",
// "dd/MM/yyyy hh:mm:ss" or "hh:mm:ss". Numbers that are no date stay numbers.
std::string dateText(double serial, bool from1904, Shown shown) {
    constexpr double lastDay = 2958465; // 31/12/9999
    if (!(serial >= 0 && serial < lastDay + 1))
        return generalNumber(serial);
    double days = std::floor(serial);
    long long seconds = std::llround((serial - days) * 86400);
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    char time[64];
    std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    if (shown == Shown::Time)
        return time;

    std::string date;
    if (!from1904 && days == 60) {
        date = "29/02/1900"; // the day Excel counts in 1900, which was no leap year
    } else {
        const QDate epoch = from1904    ? QDate(1904, 1, 1)
                            : days < 60 ? QDate(1899, 12, 31)
                                        : QDate(1899, 12, 30);
        date = epoch.addDays(qint64(days)).toString("dd/MM/yyyy").toStdString();
    }
    return shown == Shown::DateTime ? date + " " + time : date;
}

std::string errorText(uint8_t code) {
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    default:
        return "#N/A";
    }
}

double rkNumber(uint32_t rk) {
    double value;
    if (rk & 0x02) {
        value = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

double ieeeNumber(std::string_view b, size_t at) {
    double value;
    std::memcpy(&value, b.data() + at, sizeof value);
    return value;
}

// What the workbook's globals say about its sheets' cells.
struct Globals {
    std::vector<std::string> sharedStrings;
    std::vector<uint16_t> cellFormats; // number format of each XF record
    std::map<uint16_t, Shown> formats; // of the FORMAT records
    bool from1904 = false;
    std::optional<size_t> firstSheet; // offset of its BOF record
    size_t end = 0;                   // offset after the globals' EOF

    Shown shownBy(uint16_t xf) const {
        if (xf >= cellFormats.size())
            return Shown::General;
        const uint16_t format = cellFormats[xf];
        const auto it = formats.find(format);
        return it != formats.end() ? it->second : builtInFormat(format);
    }

    std::string numberText(double value, uint16_t xf) const {
        const Shown shown = shownBy(xf);
        return shown == Shown::General ? generalNumber(value) : dateText(value, from1904, shown);
    }
};

std::vector<std::string> readSharedStrings(std::vector<std::string_view> parts) {
    StringReader reader(std::move(parts), damagedStrings);
    reader.take32(); // how many cells use them
    const uint32_t unique = reader.take32();
    std::vector<std::string> strings;
    // Some writers count wrongly; what the table holds is what counts.
    strings.reserve(std::min<size_t>(unique, 65536));
    while (strings.size() < unique && !reader.atEnd())
        strings.push_back(reader.string16());
    return strings;
}

void checkBof(const Record& r, uint16_t kind) {
    if (r.type != recBof || r.body.size() < 4)
        unreadable("the workbook stream does not start with a valid BOF record");
    if (get16(r.body, 0) != biff8Version)
        unreadable("it is saved in a format older than Excel 97; save it as Excel 97-2003 (.xls)");
    if (get16(r.body, 2) != kind)
        unreadable("the workbook stream does not start with a valid BOF record");
}

Globals readGlobals(std::string_view stream) {
    Globals g;
    RecordCursor cursor(stream, 0);
    std::optional<Record> r = cursor.next();
    if (!r)
        unreadable("the workbook stream does not start with a valid BOF record");
    checkBof(*r, globalsSubstream);
    while ((r = cursor.next())) {
        const std::string_view b = r->body;
        switch (r->type) {
        case recEof:
            g.end = r->offset + 4;
            return g;
        case recFilePass: // what follows is encrypted
            unreadable("the workbook is password-protected");
        case recDatemode:
            if (b.size() < 2)
                unreadable(damagedRecord);
            g.from1904 = get16(b, 0) == 1;
            break;
        case recXf:
            if (b.size() < 4)
                unreadable(damagedRecord);
            g.cellFormats.push_back(get16(b, 2));
            break;
        case recFormat: {
            StringReader reader({b}, damagedText);
            const uint16_t index = reader.take16();
            g.formats[index] = shownByFormat(reader.string16());
            break;
        }
        case recBoundsheet: {
            StringReader reader({b}, damagedText);
            const uint32_t offset = reader.take32();
            reader.take8(); // visible or hidden: the first sheet is the first either way
            const uint8_t kind = reader.take8();
            reader.string8(); // its name
            if (kind == 0x00 && !g.firstSheet)
                g.firstSheet = offset;
            break;
        }
        case recSst: {
            std::vector<std::string_view> parts{b};
            cursor.appendContinues(parts);
            g.sharedStrings = readSharedStrings(std::move(parts));
            break;
        }
        default:
            break;
        }
    }
    unreadable("the workbook stream is truncated");
}

// The cells of the sheet whose BOF record is at `offset`.
TextTable readSheet(std::string_view stream, size_t offset, const Globals& g) {
    RecordCursor cursor(stream, offset);
    std::optional<Record> r = cursor.next();
    if (!r || r->type != recBof || r->body.size() < 4 || get16(r->body, 2) != worksheetSubstream)
        unreadable("the first sheet of the workbook cannot be found");
    checkBof(*r, worksheetSubstream);

    TextTable table;
    auto put = [&](size_t row, size_t column, std::string text) {
        if (column >= maxColumns)
            unreadable("a cell lies outside the sheet");
        if (!text.empty() || (row < table.rowCount() && column < table.rows()[row].size()))
            table.setCell(row, column, std::move(text));
    };
    auto need = [](std::string_view b, size_t size) {
        if (b.size() < size)
            unreadable(damagedRecord);
    };
    int depth = 1; // charts inside the sheet are substreams of their own
    // A formula with a text result: the text follows in a STRING record.
    std::optional<std::pair<uint16_t, uint16_t>> textFormula;
    while ((r = cursor.next())) {
        const std::string_view b = r->body;
        if (r->type == recBof) {
            ++depth;
            continue;
        }
        if (r->type == recEof) {
            if (--depth == 0)
                return table;
            continue;
        }
        if (depth > 1)
            continue;
        switch (r->type) {
        case recLabelSst: {
            need(b, 10);
            const uint32_t index = get32(b, 6);
            if (index >= g.sharedStrings.size())
                unreadable("a cell of the workbook names a text that does not exist");
            put(get16(b, 0), get16(b, 2), g.sharedStrings[index]);
            break;
        }
        case recLabel:
        case recRString: {
            need(b, 6);
            StringReader reader({b.substr(6)}, damagedText);
            put(get16(b, 0), get16(b, 2), reader.string16());
            break;
        }
        case recNumber:
            need(b, 14);
            put(get16(b, 0), get16(b, 2), g.numberText(ieeeNumber(b, 6), get16(b, 4)));
            break;
        case recRk:
            need(b, 10);
            put(get16(b, 0), get16(b, 2), g.numberText(rkNumber(get32(b, 6)), get16(b, 4)));
            break;
        case recMulRk: {
            // Row, first column, then (format, number) per cell, then the last column.
            need(b, 12);
            if ((b.size() - 6) % 6 != 0)
                unreadable(damagedRecord);
            const uint16_t row = get16(b, 0), first = get16(b, 2);
            for (size_t k = 0; k < (b.size() - 6) / 6; ++k) {
                const size_t at = 4 + 6 * k;
                put(row, first + k, g.numberText(rkNumber(get32(b, at + 2)), get16(b, at)));
            }
            break;
        }
        case recBoolErr:
            need(b, 8);
            put(get16(b, 0), get16(b, 2),
                b[7] ? errorText(uint8_t(b[6])) : (b[6] ? "TRUE" : "FALSE"));
            break;
        case recFormula: {
            // The result Excel stored with the formula: a number, or a marker
            // 0xFFFF in its last two bytes and the kind of result in its first.
            need(b, 20);
            const uint16_t row = get16(b, 0), column = get16(b, 2);
            if (get16(b, 12) != 0xFFFF) {
                put(row, column, g.numberText(ieeeNumber(b, 6), get16(b, 4)));
                break;
            }
            switch (uint8_t(b[6])) {
            case 0:
                textFormula = {row, column};
                continue;
            case 1:
                put(row, column, b[8] ? "TRUE" : "FALSE");
                break;
            case 2:
                put(row, column, errorText(uint8_t(b[8])));
                break;
            default: // an empty text
                put(row, column, "");
                break;
            }
            break;
        }
        case recString:
            if (textFormula) {
                std::vector<std::string_view> parts{b};
                cursor.appendContinues(parts);
                StringReader reader(std::move(parts), damagedText);
                put(textFormula->first, textFormula->second, reader.string16());
            }
            break;
        case recBlank:
        case recMulBlank:
            break;
        default:
            continue; // shared formulas and others may come between a formula and its text
        }
        textFormula.reset();
    }
    unreadable("the workbook stream is truncated");
}

} // namespace

TextTable readXls(const std::filesystem::path& file) {
    const std::string name = file.string();
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            unreadable(std::filesystem::exists(file, ec) ? "it is not a file"
                                                         : "the file does not exist");
        const std::string bytes = fileBytes(file);
        if (bytes.empty())
            unreadable("the file is empty");
        const std::string stream = workbookStream(bytes);
        const Globals globals = readGlobals(stream);
        if (!globals.firstSheet)
            unreadable("the workbook has no worksheet");
        return readSheet(stream, *globals.firstSheet, globals);
    } catch (const Unreadable& e) {
        throw GelmiraError(name + " is not a readable Excel workbook: " + e.reason);
    } catch (const std::bad_alloc&) {
        throw GelmiraError(name + " is not a readable Excel workbook: not enough memory");
    }
}

} // namespace gelmira
