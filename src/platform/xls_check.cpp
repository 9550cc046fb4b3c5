#include "platform/xls_check.h"

#include "platform/text.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <iterator>
#include <string_view>
#include <vector>

namespace gelmira {

namespace {

enum : uint16_t {
    recBof = 0x0809,
    recFont = 0x0031,
    recBoundsheet = 0x0085,
    recFormat = 0x041E,
    recLabel = 0x0204,
    recSst = 0x00FC,
    recContinue = 0x003C,
    recEof = 0x000A,
    recFormula = 0x0006,
    recString = 0x0207,
    recBoolErr = 0x0205,
    recDimensions = 0x0200,
    recNumber = 0x0203,
    recRk = 0x027E,
    recLabelSst = 0x00FD,
    recBlank = 0x0201,
    recMulRk = 0x00BD,
    recMulBlank = 0x00BE,
    recXf = 0x00E0,
    recDatemode = 0x0022,
    recCodepage = 0x0042,
    recFilePass = 0x002F,
};

constexpr size_t maxRecordBody = 8224;

uint16_t u16(std::string_view b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t u32(std::string_view b, size_t at) {
    return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}

struct Record {
    uint16_t type;
    std::string_view body;
    size_t offset; // of the record header in the stream
};

template <typename T> struct GObjectRef {
    T* p = nullptr;
    ~GObjectRef() {
        if (p)
            g_object_unref(p);
    }
};

// The directory of the compound document: FreeXL converts every entry's name
// with the length the entry gives, up to 65 535 bytes from a 64-byte field.
// Follows the directory's sector chain through the allocation table and checks
// each name length; a chain that leaves the file or loops is damaged too.
std::optional<std::string> checkCompoundDirectory(std::string_view file) {
    const std::string damaged = "the compound document structure is damaged";
    if (file.size() < 512 ||
        file.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return std::nullopt; // not a compound document: said later
    const unsigned shift = u16(file, 0x1E);
    if (shift != 9 && shift != 12)
        return damaged;
    const size_t sectorSize = size_t(1) << shift;
    const size_t sectorCount = file.size() / sectorSize; // the header takes the first
    auto sector = [&](uint32_t id) -> std::optional<std::string_view> {
        if (id >= sectorCount || (size_t(id) + 2) * sectorSize > file.size())
            return std::nullopt;
        return file.substr((size_t(id) + 1) * sectorSize, sectorSize);
    };
    constexpr uint32_t endOfChain = 0xFFFFFFFE, freeSector = 0xFFFFFFFF;

    // The allocation table, from the sector list in the header and its continuation.
    const uint32_t tableSectors = u32(file, 0x2C);
    if (tableSectors > sectorCount)
        return damaged;
    std::vector<uint32_t> tableIds;
    for (size_t k = 0; k < 109 && tableIds.size() < tableSectors; ++k)
        tableIds.push_back(u32(file, 0x4C + 4 * k));
    uint32_t more = u32(file, 0x44);
    for (size_t hops = 0; tableIds.size() < tableSectors; ++hops) {
        const auto list = sector(more);
        if (!list || hops > sectorCount)
            return damaged;
        for (size_t k = 0; k + 4 < sectorSize && tableIds.size() < tableSectors; k += 4)
            tableIds.push_back(u32(*list, k));
        more = u32(*list, sectorSize - 4);
    }
    std::vector<uint32_t> table;
    for (uint32_t id : tableIds) {
        const auto part = sector(id);
        if (!part)
            return damaged;
        for (size_t k = 0; k < sectorSize; k += 4)
            table.push_back(u32(*part, k));
    }

    uint32_t id = u32(file, 0x30);
    for (size_t hops = 0; id != endOfChain; ++hops) {
        const auto entries = sector(id);
        if (!entries || hops > sectorCount || id >= table.size())
            return damaged;
        for (size_t e = 0; e + 128 <= sectorSize; e += 128)
            if (u16(*entries, e + 64) > 64)
                return damaged;
        id = table[id];
        if (id == freeSector)
            return damaged;
    }
    return std::nullopt;
}

std::optional<std::string> readStream(const std::filesystem::path& file, std::string& stream) {
    static const bool initialised = [] {
        gsf_init();
        // A damaged document is reported to the caller, not on stderr.
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(
                domain,
                GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        return true;
    }();
    (void)initialised;

    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return "the file cannot be opened";
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return "the file cannot be read";
    }
    if (bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04", 4) == 0)
        // A workbook saved in the newer format under the old name is a ZIP file.
        return "it is an Excel 2007 or later workbook; save it as Excel 97-2003 (.xls)";
    if (auto problem = checkCompoundDirectory(bytes))
        return problem;

    GError* error = nullptr;
    GObjectRef<GsfInput> input{gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                    gsf_off_t(bytes.size()), FALSE)};
    if (!input.p)
        return "the file cannot be read";
    GObjectRef<GsfInfile> ole{gsf_infile_msole_new(input.p, &error)};
    if (error)
        g_error_free(error);
    if (!ole.p)
        return "not an Excel 97-2003 file (no compound document)";
    GObjectRef<GsfInput> book{gsf_infile_child_by_name(ole.p, "Workbook")};
    if (!book.p)
        book.p = gsf_infile_child_by_name(ole.p, "Book");
    if (!book.p)
        return "the file holds no workbook stream";
    const gsf_off_t size = gsf_input_size(book.p);
    if (size < 0 || size > (gsf_off_t(1) << 31))
        return "the workbook stream is damaged";
    stream.resize(size_t(size));
    if (size > 0 && !gsf_input_read(book.p, size_t(size), reinterpret_cast<guint8*>(stream.data())))
        return "the workbook stream cannot be read";
    return std::nullopt;
}

// A text of `count` characters starting at `at` with its option byte at
// `flagsAt`: do the characters lie within the record?
bool fits(std::string_view body, size_t flagsAt, size_t at, size_t count) {
    if (flagsAt >= body.size())
        return false;
    const size_t size = (uint8_t(body[flagsAt]) & 0x01) ? 2 : 1;
    return at <= body.size() && count * size <= body.size() - at;
}

// The fixed part of the records FreeXL reads is all there: it reads their
// fields without looking at the record's length. MULRK and MULBLANK hold as
// many cells as their last column says.
bool recordSizeFits(const Record& r, bool biff8) {
    const size_t n = r.body.size();
    switch (r.type) {
    case recBof:
        return n >= 8;
    case recDimensions:
        return n >= (biff8 ? 14u : 10u);
    case recNumber:
        return n >= 14;
    case recRk:
    case recLabelSst:
        return n >= 10;
    case recBlank:
        return n >= 6;
    case recBoolErr:
        return n >= 8;
    case recFormula:
        return n >= (biff8 ? 20u : 16u);
    case recXf:
        return n >= (biff8 ? 20u : 16u);
    case recDatemode:
    case recCodepage:
        return n >= 2;
    case recSst:
        return n >= 8;
    case recMulRk:
        return n >= 12 && (n - 6) % 6 == 0 && u16(r.body, 2) <= u16(r.body, n - 2) &&
               size_t(u16(r.body, n - 2) - u16(r.body, 2) + 1) == (n - 6) / 6;
    case recMulBlank:
        return n >= 8 && (n - 6) % 2 == 0 && u16(r.body, 2) <= u16(r.body, n - 2) &&
               size_t(u16(r.body, n - 2) - u16(r.body, 2) + 1) == (n - 6) / 2;
    default:
        return true;
    }
}

// The texts of one record (BIFF8 layout, or BIFF5 where noted).
bool recordTextsFit(const Record& r, bool biff8) {
    const std::string_view b = r.body;
    switch (r.type) {
    case recBoundsheet:
        if (b.size() < 7)
            return false;
        return biff8 ? fits(b, 7, 8, uint8_t(b[6])) : size_t(7) + uint8_t(b[6]) <= b.size();
    case recFont:
        if (b.size() < 15)
            return false;
        return biff8 ? fits(b, 15, 16, uint8_t(b[14])) : size_t(15) + uint8_t(b[14]) <= b.size();
    case recFormat:
        if (biff8)
            return b.size() >= 5 && fits(b, 4, 5, u16(b, 2));
        return b.size() >= 3 && size_t(3) + uint8_t(b[2]) <= b.size();
    case recLabel:
        if (b.size() < 8)
            return false;
        return biff8 ? fits(b, 8, 9, u16(b, 6)) : size_t(8) + u16(b, 6) <= b.size();
    default:
        return true;
    }
}

// Walks the shared strings over the SST record and its CONTINUE records.
std::optional<std::string> checkSharedStrings(const std::vector<std::string_view>& parts,
                                              uint32_t& strings) {
    const std::string damaged = "the shared string table is damaged";
    size_t part = 0, at = 0;
    auto next = [&]() {
        ++part;
        at = 0;
        return part < parts.size();
    };
    auto take = [&](size_t n) -> std::optional<std::string_view> {
        if (part >= parts.size() || parts[part].size() - at < n)
            return std::nullopt;
        std::string_view v = parts[part].substr(at, n);
        at += n;
        return v;
    };
    // Skips bytes that may run on over record ends (formatting runs, extra data).
    auto skip = [&](size_t n) {
        while (n > 0) {
            if (part >= parts.size())
                return false;
            const size_t here = std::min(n, parts[part].size() - at);
            n -= here;
            at += here;
            if (n > 0 && !next())
                return false;
        }
        return true;
    };

    const auto counts = take(8);
    if (!counts)
        return damaged;
    const uint32_t unique = u32(*counts, 4);
    strings = unique;
    // FreeXL keeps a slot for every string announced and trusts each to be
    // filled: fewer strings than announced is as damaged as a string cut short.
    for (uint32_t i = 0; i < unique; ++i) {
        if (at == parts[part].size() && !next())
            return damaged;
        const auto header = take(3);
        if (!header)
            return damaged;
        size_t chars = u16(*header, 0);
        const uint8_t flags = uint8_t((*header)[2]);
        size_t runs = 0, extra = 0;
        if (flags & 0x08) {
            const auto v = take(2);
            if (!v)
                return damaged;
            runs = u16(*v, 0);
        }
        if (flags & 0x04) {
            const auto v = take(4);
            if (!v)
                return damaged;
            extra = u32(*v, 0);
        }
        bool wide = flags & 0x01;
        int records = 1;
        while (true) {
            const size_t size = wide ? 2 : 1;
            const size_t here = std::min(chars, (parts[part].size() - at) / size);
            at += here * size;
            chars -= here;
            if (chars == 0)
                break;
            if (!next() || parts[part].empty())
                return damaged;
            wide = uint8_t(parts[part][0]) & 0x01;
            at = 1;
            ++records;
        }
        if (records > 2)
            return "a text of the workbook is too long to be read (over 8000 characters)";
        if (!skip(4 * runs) || !skip(extra))
            return damaged;
    }
    return std::nullopt;
}

// The text of a STRING record (the result of a text formula) and its
// CONTINUE records.
std::string formulaString(const std::vector<Record>& records, size_t i, bool biff8) {
    const std::string_view b = records[i].body;
    if (b.size() < 2)
        return {};
    size_t chars = u16(b, 0);
    if (!biff8)
        return decodeTextToUtf8(b.substr(2, std::min(chars, b.size() - 2)));
    QString text;
    std::string_view part = b.substr(2);
    while (chars > 0 && !part.empty()) {
        const bool wide = uint8_t(part[0]) & 0x01;
        part.remove_prefix(1);
        const size_t size = wide ? 2 : 1;
        const size_t here = std::min(chars, part.size() / size);
        for (size_t k = 0; k < here; ++k)
            text += wide ? QChar(u16(part, 2 * k)) : QChar(uchar(part[k]));
        chars -= here;
        if (chars == 0 || i + 1 >= records.size() || records[i + 1].type != recContinue)
            break;
        part = records[++i].body;
    }
    return text.toStdString();
}

std::string formulaError(uint8_t code) {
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

// The cells of the sheet whose BOF is at `offset` that FreeXL does not show
// as Excel does: formulas (FreeXL leaves them empty; Excel shows the result
// stored with them) and booleans and errors (FreeXL gives 1 for TRUE).
void collectCellTexts(const std::vector<Record>& records, size_t offset, bool biff8,
                      WorkbookScan& scan) {
    size_t i = 0;
    while (i < records.size() && records[i].offset != offset)
        ++i;
    if (i == records.size() || records[i].type != recBof)
        return;
    for (++i; i < records.size() && records[i].type != recEof; ++i) {
        const std::string_view b = records[i].body;
        if (records[i].type == recBoolErr && b.size() >= 8) {
            scan.cellTexts[{u16(b, 0), u16(b, 2)}] =
                b[7] ? formulaError(uint8_t(b[6])) : (b[6] ? "TRUE" : "FALSE");
            continue;
        }
        if (records[i].type != recFormula || b.size() < 14)
            continue;
        const std::pair<unsigned, unsigned> cell{u16(b, 0), u16(b, 2)};
        const std::string_view value = b.substr(6, 8);
        if (uint8_t(value[6]) != 0xFF || uint8_t(value[7]) != 0xFF) {
            double number;
            std::memcpy(&number, value.data(), sizeof number);
            scan.cellTexts[cell] = generalNumber(number);
            continue;
        }
        switch (uint8_t(value[0])) {
        case 0: // text, in the STRING record that follows
            for (size_t k = i + 1;
                 k < records.size() && records[k].type != recFormula && records[k].type != recEof;
                 ++k)
                if (records[k].type == recString) {
                    scan.cellTexts[cell] = formulaString(records, k, biff8);
                    break;
                }
            break;
        case 1:
            scan.cellTexts[cell] = value[2] ? "TRUE" : "FALSE";
            break;
        case 2:
            scan.cellTexts[cell] = formulaError(uint8_t(value[2]));
            break;
        default: // an empty text
            break;
        }
    }
}

std::optional<std::string> checkRecords(const std::filesystem::path& file, WorkbookScan& scan) {
    std::string stream;
    if (auto problem = readStream(file, stream))
        return problem;

    std::vector<Record> records;
    for (size_t at = 0; at < stream.size();) {
        if (stream.size() - at < 4)
            break; // padding after the last record
        const uint16_t type = u16(stream, at);
        const size_t length = u16(stream, at + 2);
        if (stream.size() - at - 4 < length)
            return "the workbook stream is truncated";
        records.push_back({type, std::string_view(stream).substr(at + 4, length), at});
        at += 4 + length;
    }
    if (records.empty() || records[0].type != recBof || records[0].body.size() < 4)
        return "the workbook stream does not start with a valid BOF record";
    const bool biff8 = u16(records[0].body, 0) == 0x0600;

    int dimensions = 0;         // DIMENSIONS records in the current sheet
    int sharedStringTables = 0; // SST records
    uint32_t sharedStrings = 0; // strings in the SST
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        // What follows is encrypted and would only look damaged.
        if (r.type == recFilePass)
            return "the workbook is password-protected";
        if (r.body.size() > maxRecordBody || !recordSizeFits(r, biff8))
            return "a record of the workbook is damaged";
        // FreeXL sizes a sheet's cells by its DIMENSIONS record, and a second
        // one makes it lose track of them.
        if (r.type == recBof)
            dimensions = 0;
        if (r.type == recDimensions && ++dimensions > 1)
            return "a sheet of the workbook is damaged";
        if (!recordTextsFit(r, biff8))
            return "a text of the workbook is damaged";
        if (r.type == recSst && biff8) {
            if (++sharedStringTables > 1)
                return "the shared string table is damaged";
            std::vector<std::string_view> parts{r.body};
            while (i + 1 < records.size() && records[i + 1].type == recContinue)
                parts.push_back(records[++i].body);
            if (auto problem = checkSharedStrings(parts, sharedStrings))
                return problem;
        }
        // A cell's shared string must exist (the SST comes before the sheets).
        if (r.type == recLabelSst && u32(r.body, 6) >= sharedStrings)
            return "a cell of the workbook names a text that does not exist";
    }
    // The first sheet is the one the first BOUNDSHEET record names.
    for (const Record& r : records)
        if (r.type == recBoundsheet) {
            collectCellTexts(records, u32(r.body, 0), biff8, scan);
            break;
        }
    return std::nullopt;
}

} // namespace

WorkbookScan scanWorkbook(const std::filesystem::path& file) {
    WorkbookScan scan;
    scan.problem = checkRecords(file, scan);
    if (scan.problem)
        scan.cellTexts.clear();
    return scan;
}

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

} // namespace gelmira
