/*
 * Tests the PDF table printer by running the pdfinfo, pdftotext and pdftoppm tools on each file it
 * writes. pdfinfo checks the metadata and page size, pdftotext the text of each page, and
 * pdftoppm, through a pixel count of one exact colour, the row and cell colours. The shared
 * auditLike document gives a header, footer, metadata and one hidden column, and each test varies
 * it: many rows, given widths, colours, wide or long text, a worker thread, an empty table, or a
 * bad destination.
 */
#include "platform/errors.h"
#include "platform/pdf_table.h"
#include "support/test_support.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace gelmira {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Waits up to 120000 ms. Timeout and a non-zero exit are reported with EXPECT, so the helper
    // still returns whatever standard output there was, possibly empty.
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

QString q(const fs::path& file) {
    return QString::fromStdString(file.string());
}

// Page count and size, and every property of the information dictionary.
std::string info(const fs::path& file) {
    // The plain run gives pages, page size and the standard fields; -custom adds the custom
    // properties such as Company.
    return run("pdfinfo", {q(file)}) + run("pdfinfo", {"-custom", q(file)});
}

int pageCount(const fs::path& file) {
    const std::string text = info(file);
    const auto at = text.find("Pages:");
    // Reads the number after the six characters of "Pages:"; stoi skips the padding spaces. A
    // missing field gives 0.
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + 6));
}

std::string pageText(const fs::path& file, int page) {
    const QString n = QString::number(page);
    // Giving the same number to -f and -l limits the text to one page. "-" sends it to standard
    // output, and UTF-8 lets Greek and CJK text compare as bytes.
    return run("pdftotext", {"-f", n, "-l", n, "-enc", "UTF-8", q(file), "-"});
}

// Pixels of exactly this colour on the page, rendered at 50 dpi.
int pixelsOf(const fs::path& file, int page, QColor colour, const fs::path& dir) {
    const QString n = QString::number(page);
    // -singlefile writes dir/page.png without a page suffix, so each call overwrites the last
    // image. At 50 dpi an A4 page is about 413 × 585 pixels (595 / 72 × 50 and 842 / 72 × 50).
    run("pdftoppm",
        {"-f", n, "-l", n, "-r", "50", "-png", "-singlefile", q(file), q(dir / "page")});
    const QImage image(q(dir / "page.png"));
    EXPECT_FALSE(image.isNull());
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++count;
    return count;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

PdfTableDocument auditLike() {
    PdfTableDocument d;
    // A title row and two data rows. hiddenColumns holds the 0-based index 4, the "Hidden" column
    // with its "secret" cells.
    d.table.appendRow({"Date Time", "InstrID", "OID", "Lot", "Hidden", "Res", "Action"});
    d.table.appendRow({"05/03/2024 08:00:01", "Vision1", "QC1234", "L1", "secret", "OK",
                       "Contrôle répété, geïdentificeerd"});
    d.table.appendRow(
        {"05/03/2024 09:30:00", "Vision2", "QC5678", "L2", "secret", "NOK", "Ωμέγα 血液"});
    d.hiddenColumns = {4};
    d.header = "QC report 05/03/2024";
    d.footer = "End of report";
    d.title = "QC Report";
    d.author = "Orvenna";
    d.company = "Orvenna";
    d.creator = "Tamsin";
    return d;
}

TEST(PrintTablePdf, A4WithTextsMetadataAndHiddenColumnsLeftOut) {
    TempDir dir;
    const fs::path file = dir / "QC Report 5-3-2024.pdf";
    printTablePdf(file, auditLike());

    const std::string properties = info(file);
    // The strings follow pdfinfo's padded "Key: value" layout; 595 × 842 points is A4.
    for (const char* expected :
         {"Title:           QC Report", "Author:          Orvenna", "Company:         Orvenna",
          "Creator:         Tamsin", "Pages:           1", "Page size:       595 x 842 pts (A4)"})
        EXPECT_TRUE(contains(properties, expected)) << expected << "\n" << properties;

    const std::string text = pageText(file, 1);
    for (const char* expected :
         {"QC report 05/03/2024", "End of report", "Date Time", "InstrID", "Action",
          "05/03/2024 08:00:01", "QC5678", "NOK", "Contrôle répété, geïdentificeerd", "Ωμέγα 血液"})
        EXPECT_TRUE(contains(text, expected)) << expected << "\n" << text;
    EXPECT_FALSE(contains(text, "secret"));
    EXPECT_FALSE(contains(text, "Hidden"));
}

TEST(PrintTablePdf, ZeroWidthColumnsAreHiddenAndGivenWidthsUsed) {
    TempDir dir;
    PdfTableDocument d = auditLike();
    d.hiddenColumns.clear();
    // A width of 0 drops a column: 4 ("Hidden") and 5 ("Res"), so neither "secret" nor "NOK"
    // appears. The -1 given to InstrID still prints "Vision2".
    d.columnWidths = {126, -1, 116, 35, 0, 0, 170};
    printTablePdf(dir / "r.pdf", d);
    const std::string text = pageText(dir / "r.pdf", 1);
    EXPECT_FALSE(contains(text, "secret"));
    EXPECT_FALSE(contains(text, "NOK"));
    EXPECT_TRUE(contains(text, "Vision2"));
    EXPECT_TRUE(contains(text, "QC1234"));
}

TEST(PrintTablePdf, TwoThousandRowsOnManyPagesEachWithHeaderTitlesAndFooter) {
    TempDir dir;
    PdfTableDocument d = auditLike();
    // 2002 data rows span more than 20 pages. Each page must repeat the header, footer and column
    // titles and show "page / pages".
    for (int r = 0; r < 2000; ++r)
        d.table.appendRow({"06/03/2024 10:00:00", "Vision1", "QCROW" + std::to_string(r), "L9", "",
                           r % 2 ? "OK" : "NOK", "été"});
    const fs::path file = dir / "big.pdf";
    printTablePdf(file, d);

    const int pages = pageCount(file);
    ASSERT_GT(pages, 20);
    std::string all;
    for (int page = 1; page <= pages; ++page) {
        const std::string text = pageText(file, page);
        EXPECT_TRUE(contains(text, "QC report 05/03/2024")) << page;
        EXPECT_TRUE(contains(text, "End of report")) << page;
        EXPECT_TRUE(contains(text, "Date Time")) << page;
        EXPECT_TRUE(contains(text, std::to_string(page) + " / " + std::to_string(pages))) << page;
        EXPECT_TRUE(contains(text, "QCROW")) << page;
        all += text;
    }
    // Every row is printed once, in order.
    size_t at = 0;
    for (int r = 0; r < 2000; ++r) {
        // The trailing newline keeps QCROW1 from matching inside QCROW10. Searching from the end
        // of the previous hit checks the order, and the second search checks that the row is not
        // printed again later.
        const std::string oid = "QCROW" + std::to_string(r) + "\n";
        const size_t found = all.find(oid, at);
        ASSERT_NE(found, std::string::npos) << r;
        at = found + oid.size();
        EXPECT_EQ(all.find(oid, at), std::string::npos) << r;
    }
}

TEST(PrintTablePdf, RowAndCellColoursAreKept) {
    TempDir dir;
    PdfTableDocument d = auditLike();
    const QColor band(200, 230, 255), verdict(255, 0, 0);
    // Row colours are keyed by table row, with row 0 the titles; cell colours by {row, column}.
    // {2, 5} is the "NOK" cell and {1, 4} lies in the hidden column.
    d.rowColours[1] = band;
    d.rowColours[2] = band;
    d.cellColours[{2, 5}] = verdict;
    d.cellColours[{1, 4}] = QColor(0, 255, 0); // hidden column: not printed
    const fs::path file = dir / "colours.pdf";
    printTablePdf(file, d);
    // Exact-colour counts at 50 dpi are only lower bounds, because anti-aliased edges differ. The
    // hidden cell's green must not appear at all.
    EXPECT_GT(pixelsOf(file, 1, band, dir.path()), 200);
    EXPECT_GT(pixelsOf(file, 1, verdict, dir.path()), 20);
    EXPECT_EQ(pixelsOf(file, 1, QColor(0, 255, 0), dir.path()), 0);
}

std::string withoutSpaces(std::string text) {
    // Removing all whitespace, line ends included, joins words that wrapping split across lines,
    // so "word3 word4" reads "word3word4".
    text.erase(
        std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
        text.end());
    return text;
}

// Fitting to the page width never cuts text off: a wide table shrinks, a long
// text wraps inside its cell.
TEST(PrintTablePdf, WideTablesAndLongTextsKeepAllTheirText) {
    TempDir dir;
    PdfTableDocument wide;
    std::vector<std::string> titles, cells;
    // Sixteen columns must shrink to fit the page width, and each "v<n>x" cell must come out
    // whole.
    for (int c = 0; c < 16; ++c) {
        titles.push_back("Col" + std::to_string(c));
        cells.push_back("v" + std::to_string(c) + "x");
    }
    wide.table.appendRow(titles);
    wide.table.appendRow(cells);
    wide.table.appendRow({std::string(200, 'w')});
    printTablePdf(dir / "wide.pdf", wide);
    const std::string wideText = pageText(dir / "wide.pdf", 1);
    for (const std::string& cell : cells)
        EXPECT_TRUE(contains(wideText, cell)) << cell << "\n" << wideText;

    PdfTableDocument longText;
    std::string words;
    for (int w = 0; w < 120; ++w)
        words += "word" + std::to_string(w) + " ";
    longText.table.appendRow({"Action", "Res"});
    longText.table.appendRow({words, "OK"});
    longText.table.appendRow({"", std::string(400, 'z') + "END"});
    printTablePdf(dir / "long.pdf", longText);
    const std::string text = withoutSpaces(pageText(dir / "long.pdf", 1));
    // Each pair of neighbouring words must follow each other, so wrapping lost or reordered none.
    // The 400 z's have no space to break at, yet must come out whole, followed by END.
    for (int w = 0; w + 1 < 120; ++w)
        EXPECT_TRUE(contains(text, "word" + std::to_string(w) + "word" + std::to_string(w + 1)))
            << w;
    EXPECT_TRUE(contains(text, std::string(400, 'z') + "END"));
}

// The station prints on its own thread, not the GUI thread.
TEST(PrintTablePdf, PrintsFromAWorkerThread) {
    TempDir dir;
    // The thread is joined before the file is read, so the PDF is complete.
    std::thread worker([&] { printTablePdf(dir / "thread.pdf", auditLike()); });
    worker.join();
    EXPECT_TRUE(contains(pageText(dir / "thread.pdf", 1), "QC5678"));
}

TEST(PrintTablePdf, EmptyTableStillGivesAPage) {
    TempDir dir;
    PdfTableDocument d;
    d.header = "QC report for Lot: L1 - 05/03/2024";
    d.footer = "End of report";
    printTablePdf(dir / "empty.pdf", d);
    // With no rows the document is still one page carrying the header.
    EXPECT_EQ(pageCount(dir / "empty.pdf"), 1);
    EXPECT_TRUE(contains(pageText(dir / "empty.pdf", 1), "QC report for Lot: L1 - 05/03/2024"));
}

TEST(PrintTablePdf, ReplacesAnExistingFileAndNamesAMissingFolder) {
    TempDir dir;
    const fs::path file = dir / "report.pdf";
    // An existing file holding "old" is replaced by a valid one-page PDF.
    test::writeFile(file, "old");
    printTablePdf(file, auditLike());
    EXPECT_EQ(pageCount(file), 1);

    const fs::path missing = dir / "no folder" / "report.pdf";
    // A destination in a missing folder raises GelmiraError whose message contains the full path.
    try {
        printTablePdf(missing, auditLike());
        ADD_FAILURE() << "no error";
    } catch (const GelmiraError& e) {
        EXPECT_TRUE(contains(e.what(), missing.string())) << e.what();
    }
}

} // namespace
} // namespace gelmira
