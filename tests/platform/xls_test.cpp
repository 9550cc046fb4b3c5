#include "platform/errors.h"
#include "platform/xls.h"
#include "support/test_support.h"

#include <QProcess>
#include <QStringList>
#include <cctype>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace gelmira {
namespace {

using test::readFile;
using test::TempDir;
using test::testData;
using test::writeFile;

namespace fs = std::filesystem;
using CellMap = std::map<std::pair<size_t, size_t>, std::string>;

struct IndependentRead {
    CellMap cells;
    int sheets = 0;
};

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The first sheet as Perl's Spreadsheet::ParseExcel reads it.
IndependentRead readWithParseExcel(const fs::path& file) {
    QProcess perl;
    perl.start("perl", {QString::fromStdString(testData("xls/dump_xls.pl").string()),
                        QString::fromStdString(file.string())});
    EXPECT_TRUE(perl.waitForFinished(120000));
    EXPECT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().toStdString();
    IndependentRead result;
    for (const QByteArray& line : perl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2 && parts[0] == "sheets")
            result.sheets = parts[1].toInt();
        else if (parts.size() == 3)
            result.cells[{size_t(parts[0].toULong()), size_t(parts[1].toULong())}] =
                fromHex(parts[2].toStdString());
    }
    return result;
}

CellMap filledCells(const TextTable& table) {
    CellMap cells;
    for (size_t r = 0; r < table.rowCount(); ++r)
        for (size_t c = 0; c < table.rows()[r].size(); ++c)
            if (!table.cell(r, c).empty())
                cells[{r, c}] = table.cell(r, c);
    return cells;
}

std::string repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A table with what the program's workbooks hold: titles, empty cells and an
// empty row, numbers kept as text, long text, accents, non-Latin scripts.
TextTable sampleTable() {
    TextTable t;
    t.appendRow({"OID", "Test", "JPG", "Index", "Date"});
    t.appendRow({"QC123", "", "pic 1.JPG", "007", "05/03/2024"});
    t.appendRow({});
    t.appendRow({"", "2.50", "3", "-0", "=1+1"});
    t.appendRow({"Référence écrite à l'hôpital, œuf", "Gebruiker geïdentificeerd, één, ruïne"});
    t.appendRow({"Ωμέγα Кириллица 血液", " leading and trailing blanks "});
    t.appendRow({repeat("0123456789", 30), repeat("é", 256)});
    t.appendRow({"OID", "QC123"}); // texts used before
    return t;
}

TextTable rows2000() {
    TextTable t;
    for (int r = 0; r < 2000; ++r)
        t.appendRow({"row " + std::to_string(r), "été " + std::to_string(r), std::to_string(r * 7),
                     "", r % 3 == 0 ? "Dépistage" : "Ωμέγα " + std::to_string(r)});
    return t;
}

void expectMessageNamesFile(const std::function<void()>& action, const fs::path& file,
                            const std::string& start) {
    try {
        action();
        ADD_FAILURE() << "no error for " << file;
    } catch (const GelmiraError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(file.string() + start, 0), 0u) << e.what();
    }
}

TEST(ReadXls, IndependentWorkbookFirstSheetAsGeneralText) {
    const TextTable t = readXls(testData("xls/cells.xls"));
    const struct {
        size_t row, column;
        std::string text;
    } cases[] = {
        {0, 0, "Title"},
        {0, 1, "Référence"},
        {0, 2, ""},
        {0, 3, "after a blank"},
        {1, 0, "3"},
        {1, 1, "2.5"},
        {1, 2, "-4"},
        {1, 3, "0.1"},
        {1, 4, "1234567"},
        {1, 5, "007"},
        {2, 0, "05/03/2024"},
        {3, 0, "Crème brûlée, œuf, Ærø"},
        {3, 1, "Gebruiker geïdentificeerd, één"},
        {3, 2, "Ωμέγα Кириллица 血液"},
        {4, 0, ""},
        {5, 1, std::string(300, 'x')},
        {6, 0, "Title"},
        {7, 0, "3"}, // formulas give the result stored with them
        {7, 1, "7.5"},
        {7, 2, "Result"},
        {7, 3, "05/03/2024 08:09:10"},
        {7, 4, "08:09:10"},
        {7, 5, "TRUE"},
        {6, 5, "#DIV/0!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.cell(c.row, c.column), c.text) << c.row << "," << c.column;
    EXPECT_EQ(t.rowCount(), 8u);
    for (const auto& row : t.rows())
        for (const auto& cell : row)
            EXPECT_NE(cell, "second sheet");
}

// Empty text cells are shared strings of no characters; the sheet read is the
// first in the workbook's order although the second is the active one.
TEST(ReadXls, EmptyTextCellsAndTheFirstSheetInOrder) {
    TextTable expected;
    expected.appendRow({"Lot", "", "Level"});
    expected.appendRow({"", "L2", "2"});
    EXPECT_EQ(readXls(testData("xls/empty-texts.xls")), expected);
}

// One moment, 05/03/2024 08:10:10, under many number formats (column A names
// the format): dates and times as the program shows them, anything else as a
// General cell shows the number; in both of Excel's date systems.
TEST(ReadXls, NumberFormatsDecideWhatIsADate) {
    const std::map<std::string, std::string> shown = {
        {"dd/mm/yyyy", "05/03/2024"},
        {"d-mmm-yy", "05/03/2024"},
        {"[$-409]mmmm d, yyyy", "05/03/2024"},
        {"yyyy-mm-dd hh:mm", "05/03/2024 08:10:10"},
        {"h:mm", "08:10:10"},
        {"[h]:mm:ss", "08:10:10"},
        {"mm:ss", "08:10:10"},
        {"h:mm AM/PM", "08:10:10"},
    };
    const std::pair<const char*, const char*> workbooks[] = {
        {"xls/formats.xls", "45356.3403935185"},
        {"xls/formats-1904.xls", "43894.3403935185"},
    };
    for (const auto& [name, number] : workbooks) {
        const TextTable t = readXls(testData(name));
        ASSERT_EQ(t.rowCount(), 14u) << name;
        for (size_t r = 0; r < t.rowCount(); ++r) {
            const std::string& format = t.cell(r, 0);
            const auto it = shown.find(format);
            EXPECT_EQ(t.cell(r, 1), it == shown.end() ? std::string(number) : it->second)
                << name << " " << format;
        }
    }
}

TEST(ReadXls, IndependentWorkbookOf2000Rows) {
    const TextTable t = readXls(testData("xls/rows2000.xls"));
    ASSERT_EQ(t.rowCount(), 2000u);
    for (size_t r = 0; r < 2000; ++r) {
        char number[8];
        std::snprintf(number, sizeof number, "%05zu", r);
        const std::vector<std::string> expected{"row " + std::to_string(r),
                                                "été " + std::to_string(r), number, "", "ok"};
        ASSERT_EQ(t.rows()[r], expected) << r;
    }
}

TEST(ReadXls, BadFilesGiveAClearError) {
    TempDir dir;
    const std::string good = readFile(testData("xls/cells.xls"));
    const std::pair<std::string, std::string> files[] = {
        {"empty.xls", ""},
        {"text.xls", "OID,Test\r\nQC1,ABO\r\n"},
        {"header-only.xls", good.substr(0, 512)},
        {"truncated.xls", good.substr(0, good.size() / 2)},
        {"cut-short.xls", good.substr(0, good.size() - 700)},
        {"garbage.xls", good.substr(0, 8) + std::string(4096, '\xFF')},
        {"zip.xls", std::string("PK\x03\x04", 4) + std::string(600, '\0')},
    };
    for (const auto& [name, bytes] : files) {
        writeFile(dir / name, bytes);
        expectMessageNamesFile([&] { readXls(dir / name); }, dir / name,
                               " is not a readable Excel workbook: ");
    }
    expectMessageNamesFile([&] { readXls(dir / "zip.xls"); }, dir / "zip.xls",
                           " is not a readable Excel workbook: it is an Excel 2007 or later "
                           "workbook; save it as Excel 97-2003 (.xls)");
    expectMessageNamesFile([&] { readXls(dir / "missing.xls"); }, dir / "missing.xls",
                           " is not a readable Excel workbook: ");
    expectMessageNamesFile([&] { readXls(dir.path()); }, dir.path(),
                           " is not a readable Excel workbook: ");
}

// Damaged workbooks made by changing a few bytes of a file we wrote: texts that
// claim more characters than their records hold, a cell naming a shared
// string that does not exist.
std::string patched(const std::string& bytes, const std::string& from, const std::string& to) {
    std::string out = bytes;
    const size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        out.replace(at, from.size(), to);
    return out;
}

TEST(ReadXls, TextLengthsBeyondTheirRecordGiveAClearError) {
    TempDir dir;
    TextTable t;
    t.appendRow({"Hello"});
    writeXls(dir / "good.xls", t);
    const std::string good = readFile(dir / "good.xls");
    const std::pair<std::string, std::string> patches[] = {
        {std::string("\x06\x00Sheet1", 8), std::string("\xFF\x00Sheet1", 8)},       // sheet name
        {std::string("\x05\x00\x00Hello", 8), std::string("\xFF\x7F\x00Hello", 8)}, // shared string
        {std::string("\x05\x00\x00Hello", 8),
         std::string("\x05\x00\x0CHello", 8)}, // rich text past the end
        {std::string("\x0F\x00\x00\x00\x00\x00\x0A\x00", 8),
         std::string("\x0F\x00\x05\x00\x00\x00\x0A\x00", 8)}, // a cell naming string 5 of 1
        {std::string("\xFD\x00\x0A\x00\x00\x00\x00\x00\x0F\x00", 10),
         std::string("\xFD\x00\x0A\x00\x00\x00\x00\x01\x0F\x00", 10)}, // column 257
    };
    for (const auto& [from, to] : patches) {
        writeFile(dir / "bad.xls", patched(good, from, to));
        expectMessageNamesFile([&] { readXls(dir / "bad.xls"); }, dir / "bad.xls",
                               " is not a readable Excel workbook: ");
    }
}

// What other readers take in their stride: a shared string table announcing
// more strings than it holds, a second DIMENSIONS record in a sheet.
TEST(ReadXls, SloppyButReadableWorkbooksAreRead) {
    TempDir dir;
    TextTable t;
    t.appendRow({"Hello"});
    writeXls(dir / "good.xls", t);
    const std::string good = readFile(dir / "good.xls");
    const std::pair<std::string, std::string> patches[] = {
        {std::string("\x01\x00\x00\x00\x05\x00\x00Hello", 12),
         std::string("\x02\x00\x00\x00\x05\x00\x00Hello", 12)},
        {std::string("\x3E\x02\x12\x00", 4), std::string("\x00\x02\x12\x00", 4)},
    };
    for (const auto& [from, to] : patches) {
        writeFile(dir / "sloppy.xls", patched(good, from, to));
        EXPECT_EQ(readXls(dir / "sloppy.xls"), t);
    }
}

TEST(ReadXls, PasswordProtectedWorkbookIsNamedSo) {
    TempDir dir;
    writeXls(dir / "good.xls", sampleTable());
    std::string bytes = readFile(dir / "good.xls");
    // The code page record becomes the one that announces encryption.
    const size_t at = bytes.find(std::string("\x42\x00\x02\x00\xB0\x04", 6));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = '\x2F';
    writeFile(dir / "locked.xls", bytes);
    expectMessageNamesFile([&] { readXls(dir / "locked.xls"); }, dir / "locked.xls",
                           " is not a readable Excel workbook: the workbook is password-protected");
}

// Workbooks we can name the trouble of, made from one we wrote.
TEST(ReadXls, TheReasonIsNamed) {
    TempDir dir;
    writeXls(dir / "good.xls", sampleTable());
    const std::string good = readFile(dir / "good.xls");
    const struct {
        std::string from, to, reason;
    } cases[] = {
        // Excel 5/95 writes the same BOF record with version 0x0500.
        {std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8),
         std::string("\x09\x08\x10\x00\x00\x05\x05\x00", 8),
         "it is saved in a format older than Excel 97; save it as Excel 97-2003 (.xls)"},
        // The globals do not start with a BOF record.
        {std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8),
         std::string("\x0A\x08\x10\x00\x00\x06\x05\x00", 8),
         "the workbook stream does not start with a valid BOF record"},
        // The only sheet is a chart.
        {std::string("\x00\x00\x06\x00Sheet1", 10), std::string("\x00\x02\x06\x00Sheet1", 10),
         "the workbook has no worksheet"},
        // The list of sheets points into the globals.
        {std::string("\x85\x00\x0E\x00", 4) + good.substr(good.find("\x85\x00\x0E\x00") + 4, 4),
         std::string("\x85\x00\x0E\x00\x00\x00\x00\x00", 8),
         "the first sheet of the workbook cannot be found"}, // offset 0: the globals
    };
    for (const auto& c : cases) {
        writeFile(dir / "bad.xls", patched(good, c.from, c.to));
        expectMessageNamesFile([&] { readXls(dir / "bad.xls"); }, dir / "bad.xls",
                               " is not a readable Excel workbook: " + c.reason);
    }
}

// Inputs found by fuzzing an earlier reader, which read past its buffers on
// them: a text longer than its record is refused; a compound document entry
// with an overlong name and a sheet with two DIMENSIONS records are read as
// the independent reader reads them.
TEST(ReadXls, DamagedWorkbooksGiveAClearErrorOrWhatAnotherReaderReads) {
    expectMessageNamesFile([&] { readXls(testData("xls/damaged/text-past-its-record.xls")); },
                           testData("xls/damaged/text-past-its-record.xls"),
                           " is not a readable Excel workbook: ");
    // The other reader writes the exponent of a number with a small "e".
    auto upper = [](CellMap cells) {
        for (auto& [cell, text] : cells)
            for (char& c : text)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        return cells;
    };
    for (const char* name : {"xls/damaged/two-dimensions.xls", "xls/damaged/long-entry-name.xls"}) {
        const CellMap cells = filledCells(readXls(testData(name)));
        EXPECT_FALSE(cells.empty()) << name;
        EXPECT_EQ(upper(cells), upper(readWithParseExcel(testData(name)).cells)) << name;
    }
}

TEST(WriteXls, RoundTripsThroughOurReaderAndAnIndependentOne) {
    TempDir dir;
    const std::pair<std::string, TextTable> tables[] = {
        {"sample", sampleTable()},
        {"2000 rows", rows2000()},
        {"empty", TextTable{}},
    };
    for (const auto& [what, table] : tables) {
        const fs::path file = dir / (what + " été.xls"); // names need not be ASCII
        writeXls(file, table);
        EXPECT_EQ(readXls(file), table) << what;
        const IndependentRead independent = readWithParseExcel(file);
        EXPECT_EQ(independent.sheets, 1) << what;
        EXPECT_EQ(independent.cells, filledCells(table)) << what;
    }
}

// Texts that fill the shared string table past one record: continued strings,
// 8-bit and 16-bit, split at every kind of boundary, up to Excel's limit of
// 32 767 characters spread over five records.
TEST(WriteXls, LongTextsAcrossContinueRecords) {
    TempDir dir;
    TextTable t;
    t.appendRow({repeat("Ab", 4000)});  // 8-bit characters
    t.appendRow({repeat("血é", 4000)}); // 16-bit characters
    for (int i = 0; i < 300; ++i)       // many strings that land on record ends
        t.appendRow({repeat("z", size_t(i)) + "Ω", repeat("y", size_t(i % 7)), std::to_string(i)});
    t.appendRow({repeat("x", 8000)});
    const fs::path file = dir / "long.xls";
    writeXls(file, t);
    EXPECT_EQ(readXls(file), t);
    EXPECT_EQ(readWithParseExcel(file).cells, filledCells(t));

    TextTable longest;
    longest.appendRow({repeat("Ab", 10000)});
    longest.appendRow({repeat("血é", 9000)});
    longest.appendRow({repeat("x", 32767)});
    longest.appendRow({"after"});
    writeXls(file, longest);
    EXPECT_EQ(readXls(file), longest);
    EXPECT_EQ(readWithParseExcel(file).cells, filledCells(longest));
}

TEST(WriteXls, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path file = dir / "Glims_log.xls";
    writeXls(file, sampleTable());
    TextTable second;
    second.appendRow({"OID", "Test", "JPG", "Index", "Date"});
    writeXls(file, second);
    EXPECT_EQ(readXls(file), second);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteXls, Windows1252BytesBecomeTheirCharacters) {
    TempDir dir;
    TextTable t;
    t.appendRow({"Ren\xE9 \x80"});
    writeXls(dir / "cp.xls", t);
    EXPECT_EQ(readXls(dir / "cp.xls").cell(0, 0), "René €");
}

TEST(WriteXls, WhatASheetCannotHoldIsRefusedAndTheOldFileKept) {
    TempDir dir;
    const fs::path file = dir / "QC Report.xls";
    writeXls(file, sampleTable());
    TextTable tooManyRows;
    tooManyRows.setCell(65536, 0, "x");
    TextTable tooManyColumns;
    tooManyColumns.setCell(0, 256, "x");
    TextTable tooLong;
    tooLong.setCell(0, 0, std::string(32768, 'x'));
    for (const TextTable* t : {&tooManyRows, &tooManyColumns, &tooLong}) {
        expectMessageNamesFile([&] { writeXls(file, *t); }, file, " cannot be written: ");
        EXPECT_EQ(readXls(file), sampleTable());
    }
    // The last row and the last column a sheet has are fine.
    TextTable lastRow;
    lastRow.setCell(65535, 0, "last row");
    writeXls(file, lastRow);
    EXPECT_EQ(readXls(file).cell(65535, 0), "last row");
    TextTable lastColumn;
    lastColumn.setCell(0, 255, "last column");
    writeXls(file, lastColumn);
    EXPECT_EQ(readXls(file).cell(0, 255), "last column");
}

TEST(WriteXls, MissingFolderGivesAnErrorNamingTheFile) {
    TempDir dir;
    const fs::path file = dir / "no such folder" / "report.xls";
    try {
        writeXls(file, sampleTable());
        ADD_FAILURE() << "no error";
    } catch (const GelmiraError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace gelmira
