// Writing a table as a BIFF8 workbook (Excel 97-2003). We emit the BIFF
// records of the "Workbook" stream ourselves; libgsf wraps the stream in the
// OLE2 compound document that .xls files are.

#include "platform/biff.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/xls.h"

#include <QString>
#include <cstdint>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>
#include <map>
#include <string>
#include <vector>

namespace gelmira {

namespace {

using namespace biff;

constexpr size_t maxCellChars = 32767;

// A cell text as Excel stores it: 8-bit (Latin-1) when every character fits,
// UTF-16LE otherwise.
struct ExcelString {
    std::u16string units;
    bool wide = false;
    size_t charSize() const { return wide ? 2 : 1; }
    void appendChars(std::string& out, size_t from, size_t count) const {
        for (size_t i = from; i < from + count; ++i) {
            if (wide)
                put16(out, uint16_t(units[i]));
            else
                out += char(units[i]);
        }
    }
};

ExcelString excelString(const std::string& bytes) {
    const QString text = decodeText(bytes);
    ExcelString s;
    s.units.assign(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    for (char16_t u : s.units)
        if (u > 0xFF)
            s.wide = true;
    return s;
}

std::string bof(uint16_t kind) {
    std::string b;
    put16(b, biff8Version);
    put16(b, kind);
    put16(b, 0x0DBB); // build
    put16(b, 0x07CC); // year
    put32(b, 0);      // file history
    put32(b, 0x06);   // lowest BIFF version that can read it
    return b;
}

std::string font() {
    std::string b;
    put16(b, 200);    // 10 pt in twips
    put16(b, 0);      // no italic, strike-out ...
    put16(b, 0x7FFF); // automatic colour
    put16(b, 400);    // normal weight
    put16(b, 0);      // no super/subscript
    b += char(0);     // no underline
    b += char(0);     // family
    b += char(0);     // character set
    b += char(0);     // reserved
    const std::string name = "Arial";
    b += char(name.size());
    b += char(0); // 8-bit characters
    b += name;
    return b;
}

std::string xf(bool style) {
    std::string b;
    put16(b, 0);                       // font 0
    put16(b, 0);                       // number format General
    put16(b, style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent
    put16(b, 0x0020);                  // bottom aligned
    put16(b, style ? 0xF400 : 0x0000); // attributes a style leaves to its cells
    put32(b, 0);                       // no borders
    put32(b, 0);
    put16(b, 0x20C0); // default pattern colours
    return b;
}

// The shared string table, split into CONTINUE records where it outgrows one
// record; a string never splits inside its header or inside a character, and
// each continued part starts with its own option byte.
class SstWriter {
public:
    SstWriter(std::string& stream, uint32_t total, uint32_t unique, size_t perBucket)
        : stream_(stream), perBucket_(perBucket) {
        put32(body_, total);
        put32(body_, unique);
    }

    void add(const ExcelString& s) {
        const size_t size = s.charSize();
        // A string that does not fit in what is left of the record starts a
        // new one, so it is split over as few records as possible.
        if (body_.size() > 8 && room() < 3 + size * s.units.size())
            flush();
        if (count_++ % perBucket_ == 0) {
            const size_t offset = 4 + body_.size();
            buckets_.push_back({uint32_t(stream_.size() + offset), uint16_t(offset)});
        }
        put16(body_, uint16_t(s.units.size()));
        body_ += char(s.wide ? 0x01 : 0x00);
        size_t done = 0;
        while (true) {
            const size_t n = std::min(s.units.size() - done, room() / size);
            s.appendChars(body_, done, n);
            done += n;
            if (done == s.units.size())
                break;
            flush();
            body_ += char(s.wide ? 0x01 : 0x00);
        }
    }

    void finish() {
        flush();
        std::string ext;
        put16(ext, uint16_t(perBucket_));
        for (const auto& [position, offset] : buckets_) {
            put32(ext, position);
            put16(ext, offset);
            put16(ext, 0);
        }
        putRecord(stream_, recExtsst, ext);
    }

private:
    size_t room() const { return maxRecordBody - body_.size(); }
    void flush() {
        putRecord(stream_, first_ ? recSst : recContinue, body_);
        first_ = false;
        body_.clear();
    }

    std::string& stream_;
    std::string body_;
    bool first_ = true;
    size_t perBucket_;
    size_t count_ = 0;
    std::vector<std::pair<uint32_t, uint16_t>> buckets_;
};

std::string workbookStream(const TextTable& table, const std::string& name) {
    const auto& rows = table.rows();
    // Rows and columns up to the last filled cell.
    size_t rowEnd = 0, columnEnd = 0;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].empty()) {
                rowEnd = r + 1;
                columnEnd = std::max(columnEnd, c + 1);
            }
    if (rowEnd > maxRows)
        throw GelmiraError(name +
                           " cannot be written: an Excel 97-2003 sheet holds at most 65536 rows");
    if (columnEnd > maxColumns)
        throw GelmiraError(name +
                           " cannot be written: an Excel 97-2003 sheet holds at most 256 columns");

    // Every distinct text once in the shared string table, in order of first use.
    std::vector<ExcelString> strings;
    std::map<std::string, uint32_t> index;
    struct Cell {
        uint16_t row, column;
        uint32_t sst;
    };
    std::vector<Cell> cells;
    for (size_t r = 0; r < rowEnd; ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& text = rows[r][c];
            if (text.empty())
                continue;
            auto [it, inserted] = index.try_emplace(text, uint32_t(strings.size()));
            if (inserted) {
                strings.push_back(excelString(text));
                if (strings.back().units.size() > maxCellChars)
                    throw GelmiraError(name + " cannot be written: the text of cell row " +
                                       std::to_string(r + 1) + " column " + std::to_string(c + 1) +
                                       " is longer than 32767 characters");
            }
            cells.push_back({uint16_t(r), uint16_t(c), it->second});
        }

    std::string s;
    putRecord(s, recBof, bof(globalsSubstream));
    {
        std::string b;
        put16(b, 0x04B0); // UTF-16
        putRecord(s, recCodepage, b);
    }
    {
        std::string b;
        for (uint16_t v : {0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258})
            put16(b, uint16_t(v));
        putRecord(s, recWindow1, b);
    }
    {
        std::string b;
        put16(b, 0); // dates count from 1900
        putRecord(s, recDatemode, b);
        b.clear();
        put16(b, 1); // precision as displayed: off
        putRecord(s, recPrecision, b);
    }
    for (int i = 0; i < 5; ++i) // font index 4 does not exist, so five records give 0-3 and 5
        putRecord(s, recFont, font());
    for (int i = 0; i < 15; ++i)
        putRecord(s, recXf, xf(true));
    putRecord(s, recXf, xf(false)); // XF 15: the cells
    {
        std::string b;
        put16(b, 0x8000); // built-in style on XF 0
        b += char(0);     // "Normal"
        b += char(char(0xFF));
        putRecord(s, recStyle, b);
    }
    const size_t sheetOffsetAt = s.size() + 4; // lbPlyPos, patched below
    {
        std::string b;
        put32(b, 0);
        put16(b, 0); // visible worksheet
        const std::string sheetName = "Sheet1";
        b += char(sheetName.size());
        b += char(0);
        b += sheetName;
        putRecord(s, recBoundsheet, b);
    }
    {
        const size_t perBucket = std::max<size_t>(8, (strings.size() + 1023) / 1024);
        SstWriter sst(s, uint32_t(cells.size()), uint32_t(strings.size()), perBucket);
        for (const ExcelString& str : strings)
            sst.add(str);
        sst.finish();
    }
    putRecord(s, recEof, {});

    const uint32_t sheetOffset = uint32_t(s.size());
    for (int i = 0; i < 4; ++i)
        s[sheetOffsetAt + i] = char((sheetOffset >> (8 * i)) & 0xFF);

    putRecord(s, recBof, bof(worksheetSubstream));
    {
        std::string b;
        put32(b, 0);
        put32(b, uint32_t(rowEnd));
        put16(b, 0);
        put16(b, uint16_t(columnEnd));
        put16(b, 0);
        putRecord(s, recDimensions, b);
    }
    {
        std::string b;
        put16(b, 0x06B6); // grid, headers, zeros, outline symbols, selected, shown
        put16(b, 0);      // top row
        put16(b, 0);      // left column
        put32(b, 64);     // grid line colour: automatic
        put16(b, 0);      // zoom in page break preview
        put16(b, 0);      // zoom in normal view
        put32(b, 0);
        putRecord(s, recWindow2, b);
    }
    for (const Cell& cell : cells) {
        std::string b;
        put16(b, cell.row);
        put16(b, cell.column);
        put16(b, 15);
        put32(b, cell.sst);
        putRecord(s, recLabelSst, b);
    }
    putRecord(s, recEof, {});
    return s;
}

// Wraps the stream in an OLE2 compound document, in memory.
std::string compoundDocument(const std::string& stream, const std::string& name) {
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;

    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    GsfOutput* workbook = ole ? gsf_outfile_new_child(ole, "Workbook", FALSE) : nullptr;
    bool ok = workbook && gsf_output_write(workbook, stream.size(),
                                           reinterpret_cast<const guint8*>(stream.data()));
    if (workbook) {
        ok = gsf_output_close(workbook) && ok;
        g_object_unref(workbook);
    }
    if (ole) {
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    std::string bytes;
    if (ok) {
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
        bytes.assign(reinterpret_cast<const char*>(data), size_t(gsf_output_size(memory)));
    }
    if (!gsf_output_is_closed(memory)) // closing the compound document usually closes it
        gsf_output_close(memory);
    g_object_unref(memory);
    if (!ok || bytes.empty())
        throw GelmiraError(name + " cannot be written: the compound document could not be built");
    return bytes;
}

} // namespace

void writeXls(const std::filesystem::path& file, const TextTable& table) {
    const std::string name = file.string();
    writeFileAtomically(file, compoundDocument(workbookStream(table, name), name));
}

} // namespace gelmira
