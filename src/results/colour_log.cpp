/*
 * Formats the trace lines of the colour log and names its file under the station's home directory.
 */
#include "results/colour_log.h"

namespace gelmira {

namespace {

// A flag as the colour log has always written it.
const char* flagText(bool value) {
    return value ? "-1" : "0";
}

} // namespace

std::filesystem::path colourLogFile(const std::filesystem::path& home) {
    return home / "log" / "color_log.txt";
}

std::string colourLogLine(const std::string& tag, const CurrentResult& current,
                          const std::string& resultFileName, bool withField7) {
    std::string line = "line: " + tag;
    if (withField7)
        line += "|Field7: " + current.field7;
    // Fields are joined with "|"; the RDT label has a blank but no colon, and the file name ends
    // the line without a label.
    line += "|K7: " + current.rebuiltK7 + "|Test: " + current.test + "|RDT " + current.RDT +
            "|ABNORMALtemp: " + flagText(current.Abnormaltemp) +
            "|Orange_Flag: " + flagText(current.Orange_Flag) +
            "|ABNORMAL: " + flagText(current.ABNORMAL) + "|" + resultFileName;
    return line;
}

} // namespace gelmira
