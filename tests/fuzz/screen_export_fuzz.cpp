// Any result file looked at by the antibody-screen export ends in "no screen"
// or in values that fill the template as escaped XML: never a crash, and never
// a raw "<", ">" or "&" from the data in the document.

#include "export/screen_export.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gelmira;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = splitLines(bytes);
    const auto values = findPositiveScreen(lines);
    if (!values)
        return 0;
    const std::vector<std::string> templ = {
        R"(<?xml version="1.0" encoding="ISO-8859-1"?>)",
        R"(<AntibodyScreenImport>)",
        R"(  <Patient PID="Patient PID" FirstName="FirstName" FamilyName="FamilyName" BirthDate="BirthDate">)",
        R"(    <Sample SampleID="SampleID" SampleType="CENTBLOOD">)",
        R"(      <Test Program="08 AbScr Surg IgG" PanelLot="PanelLot" PanelExpirationDate="ExpirationDate" Date="Date">)",
        R"(        <Result Hole="1" URValue="URValue"/>)",
        R"(        <Result Hole="2" URValue="URValue"/>)",
        R"(        <Result Hole="3" URValue="URValue"/>)",
        R"(      </Test>)",
    };
    const auto filled = fillScreenTemplate(templ, *values);
    if (filled.size() != templ.size())
        std::abort();
    // Data adds no markup: every line keeps its count of "<", ">" and quotes,
    // and every "&" starts an entity.
    for (size_t i = 0; i < filled.size(); ++i) {
        for (char markup : {'<', '>', '"'})
            if (std::count(filled[i].begin(), filled[i].end(), markup) !=
                std::count(templ[i].begin(), templ[i].end(), markup))
                std::abort();
        const std::string& line = filled[i];
        for (size_t at = line.find('&'); at != std::string::npos; at = line.find('&', at + 1))
            if (line.compare(at, 4, "&lt;") != 0 && line.compare(at, 4, "&gt;") != 0 &&
                line.compare(at, 5, "&amp;") != 0 && line.compare(at, 6, "&quot;") != 0 &&
                line.compare(at, 6, "&apos;") != 0)
                std::abort();
    }
    return 0;
}
