// A table written by writeXls reads back the same: the input is split into
// rows at "\n" and cells at "\t".

#include "platform/errors.h"
#include "platform/text.h"
#include "platform/xls.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("gelmira-xls-round-trip-" + std::to_string(getpid()) + ".xls");

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    gelmira::TextTable table;
    size_t row = 0, column = 0;
    std::string cell;
    auto endCell = [&] {
        if (!cell.empty())
            table.setCell(row, column, gelmira::decodeTextToUtf8(cell));
        cell.clear();
    };
    for (char c : bytes) {
        if (c == '\t') {
            endCell();
            if (++column >= 256)
                return 0;
        } else if (c == '\n') {
            endCell();
            ++row;
            column = 0;
        } else {
            cell += c;
        }
    }
    endCell();
    try {
        gelmira::writeXls(file, table);
    } catch (const gelmira::GelmiraError&) {
        return 0; // more rows than a sheet holds, a text too long for a cell
    }
    if (gelmira::readXls(file) != table)
        std::abort();
    return 0;
}
