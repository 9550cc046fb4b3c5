// Reading classic Excel workbooks (BIFF2 to BIFF8) with FreeXL.

#include "platform/errors.h"
#include "platform/xls.h"
#include "platform/xls_check.h"

#include <freexl.h>
#include <memory>
#include <string>
#include <system_error>

namespace gelmira {

namespace {

std::string freexlReason(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return "the file does not exist or cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY:
        return "not enough memory";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return "not an Excel 97-2003 file (no compound document header)";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return "the file is truncated or cannot be read";
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
        return "the compound document structure is damaged";
    case FREEXL_BIFF_INVALID_BOF:
        return "the workbook stream does not start with a valid BOF record";
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
        return "the shared string table is damaged";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return "the file holds no workbook stream";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
    case FREEXL_BIFF_UNSELECTED_SHEET:
        return "the workbook has no worksheet";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return "the text encoding of the workbook is not supported";
    case FREEXL_ILLEGAL_CELL_ROW_COL:
        return "a cell lies outside the sheet";
    case FREEXL_ILLEGAL_RK_VALUE:
        return "a number cell is damaged";
    case FREEXL_CRAFTED_FILE:
        return "the file is damaged";
    default:
        return "error " + std::to_string(code) + " while reading";
    }
}

struct FreexlCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};
using FreexlHandle = std::unique_ptr<const void, FreexlCloser>;

// FreeXL gives "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS"; we show "dd/MM/yyyy".
std::string dayMonthYear(const std::string& iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    std::string text = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
    if (iso.size() > 10)
        text += iso.substr(10);
    return text;
}

std::string cellText(const FreeXL_CellValue& value) {
    switch (value.type) {
    case FREEXL_CELL_INT:
        return std::to_string(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return generalNumber(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
        return value.value.text_value ? std::string(value.value.text_value) : std::string();
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        return value.value.text_value ? dayMonthYear(value.value.text_value) : std::string();
    default:
        return {};
    }
}

} // namespace

TextTable readXls(const std::filesystem::path& file) {
    const std::string name = file.string();
    auto fail = [&](const std::string& reason) -> GelmiraError {
        return GelmiraError(name + " is not a readable Excel workbook: " + reason);
    };

    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw fail(std::filesystem::exists(file, ec) ? "it is not a file"
                                                     : "the file does not exist");
    if (std::filesystem::file_size(file, ec) == 0 && !ec)
        throw fail("the file is empty");

    const WorkbookScan scan = scanWorkbook(file);
    if (scan.problem)
        throw fail(*scan.problem);

    const void* raw = nullptr;
    int rc = freexl_open(name.c_str(), &raw);
    FreexlHandle handle(raw);
    if (rc != FREEXL_OK)
        throw fail(freexlReason(rc));

    unsigned int info = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        throw fail("the workbook is password-protected");
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
        throw fail("the workbook has no readable worksheet");

    if ((rc = freexl_select_active_worksheet(raw, 0)) != FREEXL_OK)
        throw fail(freexlReason(rc));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(raw, &rows, &columns)) != FREEXL_OK)
        throw fail(freexlReason(rc));

    // Trailing blank cells of a row and trailing blank rows are not kept.
    TextTable table;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value{};
            if ((rc = freexl_get_cell_value(raw, r, c, &value)) != FREEXL_OK)
                throw fail(freexlReason(rc));
            std::string text = cellText(value);
            if (!text.empty())
                table.setCell(r, c, std::move(text));
        }
    }
    for (const auto& [cell, text] : scan.cellTexts)
        if (!text.empty())
            table.setCell(cell.first, cell.second, text);
    return table;
}

} // namespace gelmira
