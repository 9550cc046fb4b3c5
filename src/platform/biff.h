#pragma once

// The BIFF8 records of an Excel 97-2003 workbook stream, as our reader and
// writer use them, and the little-endian fields they are made of.

#include <cstdint>
#include <string>
#include <string_view>

namespace gelmira::biff {

// Largest record body BIFF8 allows; longer data goes on in CONTINUE records.
constexpr size_t maxRecordBody = 8224;
// A sheet's size in BIFF8.
constexpr size_t maxRows = 65536;
constexpr size_t maxColumns = 256;

// The version field of a BIFF8 BOF record and the kinds of substream.
constexpr uint16_t biff8Version = 0x0600;
constexpr uint16_t globalsSubstream = 0x0005;
constexpr uint16_t worksheetSubstream = 0x0010;

enum Record : uint16_t {
    recBof = 0x0809,
    recEof = 0x000A,
    recFilePass = 0x002F,
    recCodepage = 0x0042,
    recWindow1 = 0x003D,
    recDatemode = 0x0022,
    recPrecision = 0x000E,
    recFont = 0x0031,
    recFormat = 0x041E,
    recXf = 0x00E0,
    recStyle = 0x0293,
    recBoundsheet = 0x0085,
    recSst = 0x00FC,
    recContinue = 0x003C,
    recExtsst = 0x00FF,
    recDimensions = 0x0200,
    recWindow2 = 0x023E,
    recBlank = 0x0201,
    recNumber = 0x0203,
    recLabel = 0x0204,
    recBoolErr = 0x0205,
    recString = 0x0207,
    recRk = 0x027E,
    recRString = 0x00D6,
    recLabelSst = 0x00FD,
    recMulRk = 0x00BD,
    recMulBlank = 0x00BE,
    recFormula = 0x0006,
};

// Option bits of a BIFF8 string header.
constexpr uint8_t stringWide = 0x01;     // UTF-16LE characters, not 8-bit
constexpr uint8_t stringExtended = 0x04; // phonetic data follows the characters
constexpr uint8_t stringRich = 0x08;     // formatting runs follow the characters

inline uint16_t get16(std::string_view b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

inline uint32_t get32(std::string_view b, size_t at) {
    return uint32_t(get16(b, at)) | uint32_t(get16(b, at + 2)) << 16;
}

inline void put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}

inline void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

inline void putRecord(std::string& stream, uint16_t type, std::string_view body) {
    put16(stream, type);
    put16(stream, uint16_t(body.size()));
    stream += body;
}

} // namespace gelmira::biff
