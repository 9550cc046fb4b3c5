#pragma once

#include "platform/text_table.h"

#include <QColor>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gelmira {

// A table to print: row 0 of `table` holds the column titles, which are
// repeated at the top of every page; the other rows follow in order. Texts are
// UTF-8 (bytes that are not valid UTF-8 are taken as Windows-1252).
struct PdfTableDocument {
    TextTable table;
    // Columns left out of the print (0 = column A).
    std::set<size_t> hiddenColumns;
    // Relative column widths, e.g. the pixel widths of the view; a width of 0
    // hides the column, a missing or negative one lets the text decide.
    std::vector<int> columnWidths;
    // Background of whole rows, and of single cells (row, column); a cell
    // colour wins over its row's colour. Rows are rows of `table`.
    std::map<size_t, QColor> rowColours;
    std::map<std::pair<size_t, size_t>, QColor> cellColours;
    // Printed at the top and at the bottom of every page (empty: none).
    std::string header;
    std::string footer;
    // Document properties.
    std::string title;
    std::string author;
    std::string company;
    std::string creator;
};

// Prints the table on A4 portrait pages (595 x 842 points), fitted to the page
// width: columns are scaled to fill the width and long texts wrap inside their
// cell, so no text is cut off. Every page carries the header, the column
// titles, the footer and its page number. The text stays text (searchable).
// The file is replaced atomically; throws GelmiraError naming the file when it
// cannot be written. Needs a QGuiApplication.
void printTablePdf(const std::filesystem::path& file, const PdfTableDocument& document);

} // namespace gelmira
