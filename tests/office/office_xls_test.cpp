// Workbooks as an office program writes them, and our workbooks as an office
// program reads them. LibreOffice saved the workbooks read here once for the
// test run (tests/data/xls/office/make_office_workbooks.pl); the test that
// hands it our workbooks starts it once, with a profile folder of its own.
#include "platform/xls.h"
#include "support/test_support.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using test::readFile;
using test::TempDir;

namespace fs = std::filesystem;

fs::path officeWorkbook(const char* name) {
    return fs::path(GELMIRA_OFFICE_WORKBOOKS) / name;
}

// Rows without their trailing empty cells, and no trailing empty rows: what
// both our reader and a CSV file keep of a sheet.
TextTable trimmed(TextTable t) {
    for (auto& row : t.rows())
        while (!row.empty() && row.back().empty())
            row.pop_back();
    while (t.rowCount() > 0 && t.rows().back().empty())
        t.rows().pop_back();
    return t;
}

// Comma-separated, fields in double quotes where they need them ("" inside).
TextTable parseCsv(const std::string& text) {
    TextTable t;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, rowStarted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        rowStarted = true;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(std::move(field));
            field.clear();
            t.appendRow(std::move(row));
            row.clear();
            rowStarted = false;
        } else {
            field += c;
        }
    }
    if (rowStarted) {
        row.push_back(std::move(field));
        t.appendRow(std::move(row));
    }
    return trimmed(t);
}

TEST(OfficeWorkbooks, CsvSavedByLibreOffice) {
    TextTable expected;
    expected.appendRow({"OID", "Test", "", "Level", "Note"});
    expected.appendRow({"QC1", "ABO", "", "1", "007"});
    expected.appendRow({"QC2", "Crème brûlée, œuf", "", "2.5", "Ωμέγα Кириллица 血液"});
    expected.appendRow({"", "", "", "0"});
    expected.appendRow({"QC4", "-4", "", "", "x \"quoted\" y"});
    EXPECT_EQ(readXls(officeWorkbook("cells.xls")), expected);
}

// Some thousand distinct texts (a shared string table over CONTINUE records)
// and runs of numbers in one record.
TEST(OfficeWorkbooks, ThousandsOfRowsSavedByLibreOffice) {
    const TextTable t = readXls(officeWorkbook("many.xls"));
    ASSERT_EQ(t.rowCount(), 3000u);
    const char* const quarters[] = {"", ".25", ".5", ".75"};
    for (int r = 0; r < 3000; ++r) {
        const std::vector<std::string> expected{
            "row " + std::to_string(r) + " é",
            std::to_string(r),
            std::to_string(r / 2) + (r % 2 ? ".5" : ""),
            "Ωμέγα " + std::to_string(r),
            std::to_string(r - 1500),
            std::to_string(r / 4) + quarters[r % 4],
        };
        ASSERT_EQ(t.rows()[size_t(r)], expected) << r;
    }
}

// Three sheets, the second active: the first in order is read. Numbers show
// as a General cell shows them whatever their format, dates and times as
// "dd/MM/yyyy" and "hh:mm:ss", formulas as their stored result.
TEST(OfficeWorkbooks, SheetsSavedByLibreOffice) {
    TextTable expected;
    expected.appendRow({"Lot", "", "Level", "Ωμέγα 血液"});
    expected.appendRow({"3", "2.5", "0", "-1234567", "0.125", "2.5", "123456.789"});
    expected.appendRow({"", "", "", "after three empty cells"});
    expected.appendRow({"05/03/2024", "05/03/2024 08:09:10", "08:09:10"});
    expected.appendRow({"3", "7.5", "TRUE", "#DIV/0!"}); // and an empty text result
    expected.appendRow({"last row"});
    EXPECT_EQ(readXls(officeWorkbook("sheets.xls")), expected);
}

std::string repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// What our writer writes, LibreOffice reads: each workbook saved as CSV by one
// start of LibreOffice, and compared with the table written.
TEST(OfficeWorkbooks, OurWorkbooksReadBackInLibreOffice) {
    TempDir dir;
    std::map<std::string, TextTable> tables;
    {
        TextTable& t = tables["sample"];
        t.appendRow({"OID", "Test", "JPG", "Index", "Date"});
        t.appendRow({"QC123", "", "pic 1.JPG", "007", "05/03/2024"});
        t.appendRow({});
        t.appendRow({"", "2.50", "3", "-0", "=1+1"});
        t.appendRow({"Référence écrite à l'hôpital, œuf", "Gebruiker geïdentificeerd, één"});
        t.appendRow({"Ωμέγα Кириллица 血液", "a \"quoted\" text; with, commas"});
        t.appendRow({"OID", "QC123"});
    }
    {
        TextTable& t = tables["long"]; // texts over several CONTINUE records
        t.appendRow({repeat("Ab", 10000)});
        t.appendRow({repeat("血é", 9000)});
        for (int i = 0; i < 300; ++i)
            t.appendRow({repeat("z", size_t(i)) + "Ω", std::to_string(i)});
        t.appendRow({repeat("x", 32767)});
    }
    {
        TextTable& t = tables["rows"];
        for (int r = 0; r < 3000; ++r)
            t.appendRow({"row " + std::to_string(r), "été " + std::to_string(r), "",
                         r % 3 == 0 ? "Dépistage" : "Ωμέγα " + std::to_string(r)});
    }

    QStringList arguments;
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    arguments << "-env:UserInstallation=file://" + profile.path() << "--headless"
              << "--convert-to"
              << "csv:Text - txt - csv (StarCalc):44,34,76,1"
              << "--outdir" << QString::fromStdString((dir / "csv").string());
    for (const auto& [name, table] : tables) {
        writeXls(dir / (name + ".xls"), table);
        arguments << QString::fromStdString((dir / (name + ".xls")).string());
    }
    QProcess office;
    office.start("soffice", arguments);
    ASSERT_TRUE(office.waitForFinished(300000));
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();

    for (const auto& [name, table] : tables)
        EXPECT_EQ(parseCsv(readFile(dir / "csv" / (name + ".csv"))), trimmed(table)) << name;
}

} // namespace
} // namespace gelmira
