// Any bytes given as a result file to the reader, the rebuild and the walk end
// in a result or in GelmiraError (a number that is not one), never in a crash,
// a hang or a read outside the well arrays.
//
// The first byte picks the instrument type and the bag-number window, so both
// readings of well records and odd windows are covered.

#include "platform/errors.h"
#include "platform/files.h"
#include "results/interpreter.h"
#include "results/rebuild.h"
#include "results/record.h"
#include "results/rules.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace gelmira;

void walk(const std::vector<std::string>& lines, const WalkOptions& options) {
    CurrentResult current;
    LisWorkList workList;
    int compositions = 0;
    Interpreter interpreter(options, current, workList, [&] {
        ++compositions;
        for (const auto& colour : current.ColorTest)
            if (colour.size() != 7 || colour[0] != '$')
                std::abort();
    });
    try {
        interpreter.walk(lines, "UPFUZZ.tra");
    } catch (const GelmiraError&) {
        return;
    }
    if (compositions < 1)
        std::abort(); // the last cassette is always composed
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    WalkOptions options;
    options.InstrType = (choice & 1) ? "Autovue" : "Vision";
    options.BagStart = int(choice >> 4) - 2;
    options.BagLenght = int((choice >> 1) & 7) - 1;
    options.today = QDate(2026, 6, 1);

    const std::vector<std::string> lines = splitLines(bytes);
    for (const auto& line : lines) {
        hasRequiredSeparators(line);
        try {
            decodeQcSpecimen(line, options.today);
            shownLot(line);
        } catch (const GelmiraError&) {
        }
        applyWellNameRules(line, "PANEL COOMBS", options.BagStart, options.BagLenght);
    }

    walk(lines, options);
    const RebuiltFile rebuilt = rebuildLines(lines);
    if (!rebuilt.entries.empty()) {
        // The rebuilt file is one H, P and O, then R and M records, then "L||".
        if (rebuilt.lines.size() < 6 || rebuilt.lines.back() != "L||" ||
            recordType(rebuilt.lines[0]) != RecordType::Header)
            std::abort();
        walk(rebuilt.lines, options);
    }
    return 0;
}
