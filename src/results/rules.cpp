/*
 * Turns raw well fields into display text through constant tables. They map well names to colours,
 * grade codes to text, text lengths to pixel offsets, lot codes to letters and panel profiles to
 * name prefixes. Each public function is a linear lookup or a string rewrite over one of them,
 * with no shared mutable state. QC specimen IDs are decoded into tube, lot and expiry date, with
 * the year placed in the decade of a given day. Numbers are read with toInt, which the header
 * documents as throwing ConversionError on text that is not a whole number.
 */
#include "results/rules.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace gelmira {

namespace {

using namespace std::string_view_literals;

struct NamedColour {
    std::string_view name;
    std::string_view colour;
};

// The colour for every name missing from kWellColours.
constexpr std::string_view kWhite = "$FFFFFF";

// Matched exactly and with case, so "Anti-c" and "Anti-C" are separate entries. Several names
// share one colour.
constexpr NamedColour kWellColours[] = {
    {"Anti-A", "$CFB474"},     {"Anti-B", "$59E9E4"},     {"Anti-C", "$8798EE"},
    {"Anti-C 2nd", "$8798EE"}, {"Anti-c", "$A68CBA"},     {"Anti-c 2nd", "$A68CBA"},
    {"Anti-D", "$9BA4AE"},     {"Anti-D 2nd", "$9BA4AE"}, {"Anti-E", "$586386"},
    {"Anti-E 2nd", "$586386"}, {"Anti-e", "$5DEE52"},     {"Anti-e 2nd", "$5DEE52"},
    {"Anti-K", "$FFFFFF"},     {"Anti-K 3rd", "$FFFFFF"}, {"0.8-Surg1", "$7F82FC"},
    {"0.8-Surg2", "$7F82FC"},  {"0.8-Surg3", "$7F82FC"},  {"Ctrl", "$FFFFFF"},
    {"A1-Cells", "$7F7FFF"},   {"B-Cells", "$7F7FFF"},    {"IgG", "$BCD98F"},
    {"DS-Neat", "$6EE1F6"},    {"DS-2", "$6EE1F6"},       {"DS-4", "$6EE1F6"},
    {"DS-8", "$6EE1F6"},       {"DS-16", "$6EE1F6"},      {"DS-32", "$6EE1F6"},
    {"DS-64", "$6EE1F6"},      {"DS-128", "$6EE1F6"},     {"DS-256", "$6EE1F6"},
    {"DS-512", "$6EE1F6"},     {"DS-1024", "$6EE1F6"},    {"DS-Ctrl", "$6EE1F6"},
};

struct Grade {
    int code;
    std::string_view text;
};

// Codes 0 to 50 are reaction grades, the others well flags whose text takes
// the place of the grade.
constexpr Grade kGrades[] = {
    {0, "0"},           {5, "0.5"},         {10, "1+"},          {20, "2+"},
    {30, "3+"},         {40, "4+"},         {50, "5+"},          {90, "Well NF"},
    {95, "Liq Lev"},    {100, "Light low"}, {101, "Light high"}, {110, "Contr int."},
    {111, "Empt col"},  {112, "Few cel."},  {113, "Many cel."},  {115, "Mix. field"},
    {116, "Indeterm."}, {117, "Fibrin"},    {118, "Bubble"},     {119, "C. detect"},
    {201, "Foc. err"},  {203, "Splash"},    {206, "Tilt err"},   {207, "Rot. err"},
    {208, "Skew err"},  {209, "Well flu"},  {256, "C. not det"}, {260, "Wr pos"},
    {999, "Not appl"},
};

// Offsets in pixels by text length 0 to 10: well name, grade, second grade.
struct Offsets {
    std::string_view name, grade, second;
};

// Indexed by text length, and longer text gets a smaller offset: a 2-character grade such as "2+"
// gets "115", a 4-character name gets "95".
constexpr std::array<Offsets, 11> kOffsets = {{
    {"150", "150", "160"},
    {"130", "130", "140"},
    {"115", "115", "125"},
    {"105", "105", "115"},
    {"95", "95", "105"},
    {"80", "80", "90"},
    {"65", "65", "75"},
    {"50", "50", "60"},
    {"45", "35", "55"},
    {"30", "20", "45"},
    {"20", "5", "35"},
}};

struct LotLetter {
    int code;
    std::string_view letter;
};

// Looked up by whole-number code: 40 gives "D".
constexpr LotLetter kLotLetters[] = {
    {0, "J"},  {10, "A"}, {20, "B"}, {30, "C"}, {40, "D"},
    {50, "E"}, {60, "F"}, {70, "G"}, {80, "H"}, {90, "I"},
};

struct PanelPrefix {
    std::string_view profile;
    std::string_view prefix;
};

// Chosen by exact equality with OREQ, so at most one prefix applies.
constexpr PanelPrefix kPanelPrefixes[] = {
    {"PANEL COOMBS", "Coombs-"},
    {"PANEL FICINE", "Ficine-"},
};

// QC tube codes of the specimen ID; other characters stand for themselves.
constexpr std::pair<char, char> kQcTubes[] = {{'6', '1'}, {'8', '2'}, {'3', '3'}, {'5', '4'}};

// Returns nothing rather than a default, so each caller picks its own fallback ("?" or the number
// itself).
std::optional<std::string_view> gradeFromTable(int code) {
    for (const auto& grade : kGrades)
        if (grade.code == code)
            return grade.text;
    return std::nullopt;
}

// Only one minus is dropped, so "--5" becomes "-5".
std::string_view dropLeadingMinus(std::string_view code) {
    if (!code.empty() && code.front() == '-')
        code.remove_prefix(1);
    return code;
}

// Part of a text as a 1-based start and a length, clipped to the text.
std::string_view middle(std::string_view text, int start, int length) {
    // A start below 1 is moved to 1, and a length past the end is clipped by substr:
    // middle("12345", 4, 5) gives "45". A start past the end gives empty.
    if (start < 1)
        start = 1;
    if (length <= 0 || static_cast<std::size_t>(start) > text.size())
        return {};
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

} // namespace

std::string wellColour(std::string_view wellName) {
    for (const auto& entry : kWellColours)
        if (entry.name == wellName)
            return std::string(entry.colour);
    return std::string(kWhite);
}

WellName applyWellNameRules(std::string_view rawName, std::string_view OREQ, int bagStart,
                            int bagLength) {
    // The comma form is rewritten first, so "C3b C3d" is the name the colour table is searched
    // with.
    std::string name(rawName == "C3b,C3d" ? "C3b C3d"sv : rawName);
    WellName result;
    // The colour is fixed before the bag cut and the panel prefix, so neither rewrite can change
    // it.
    result.colour = wellColour(name);
    if (startsWith(name, "=B"))
        name = std::string(middle(name, bagStart, bagLength));
    for (const auto& panel : kPanelPrefixes) {
        if (OREQ != panel.profile)
            continue;
        // Under "PANEL COOMBS", "Anti-D" becomes "Coombs-D". A name without "-" is kept whole, so
        // "IgG" becomes "Coombs-IgG".
        std::size_t dash = name.find('-');
        name =
            std::string(panel.prefix) + (dash == std::string::npos ? name : name.substr(dash + 1));
    }
    result.name = std::move(name);
    return result;
}

std::string reactionGradeText(std::string_view code) {
    // An empty grade is read as 0 and so shows "0".
    if (code.empty())
        code = "0";
    // "-20" reads as 20 and gives "2+"; "15" is not in the table and gives "?".
    int value = toInt(dropLeadingMinus(code));
    return std::string(gradeFromTable(value).value_or("?"));
}

std::string secondGradeText(std::string_view code) {
    // "-7" is not in the table and comes back as "7"; "110" gives "Contr int.".
    int value = toInt(dropLeadingMinus(code));
    if (auto text = gradeFromTable(value))
        return std::string(*text);
    return std::to_string(value);
}

std::string nameOffset(std::size_t length, const std::string& current) {
    return length < kOffsets.size() ? std::string(kOffsets[length].name) : current;
}

std::string gradeOffset(std::size_t length) {
    return length < kOffsets.size() ? std::string(kOffsets[length].grade) : "0";
}

std::string secondGradeOffset(std::size_t length, const std::string& current) {
    return length < kOffsets.size() ? std::string(kOffsets[length].second) : current;
}

std::string shownLot(std::string_view lot) {
    // The shown part drops the last two characters; a lot shorter than 2 shows nothing before the
    // letter.
    std::string_view kept = lot.substr(0, lot.size() >= 2 ? lot.size() - 2 : 0);
    std::string_view letter = "?";
    if (lot.size() >= 4) {
        // The code is read from the 4th character on: "12340" keeps "123", reads code 40 and shows
        // "123D". An unmatched code leaves "?".
        int code = toInt(lot.substr(3));
        for (const auto& entry : kLotLetters)
            if (entry.code == code)
                letter = entry.letter;
    }
    return std::string(kept) + std::string(letter);
}

bool isQcSpecimen(std::string_view OID) {
    return OID.size() == 14 && containsText(OID, "QC") && !containsText(OID, " ") &&
           !containsText(OID, "-");
}

std::optional<QcSpecimen> decodeQcSpecimen(std::string_view OID, const QDate& today) {
    if (!isQcSpecimen(OID))
        return std::nullopt;
    // The body starts 6 characters in when "TDAQC" appears anywhere in the ID, else 2 characters
    // in.
    std::string_view body = OID.substr(containsText(OID, "TDAQC") ? 6 : 2);
    // The leading digit and the day count must read as one whole number.
    toInt(body.substr(0, 4));
    // The day count is body characters 2 to 4.
    int dayCount = toInt(body.substr(1, 3));
    std::string_view yearDigit = body.substr(4, 1);
    if (yearDigit.size() != 1 || !std::isdigit(static_cast<unsigned char>(yearDigit[0])))
        throw ConversionError("'" + std::string(yearDigit) + "' is not a valid integer value");
    // The expiry year always lies in today's decade: in 2025 the decade is 2, so year digit 7
    // gives 2027.
    int decade = (today.year() / 10) % 10;
    int year = 2000 + decade * 10 + (yearDigit[0] - '0');

    QcSpecimen qc;
    // The day count is added to 1 January, so 0 gives 1 January and 31 gives 1 February.
    qc.QCperdate = shortDate(QDate(year, 1, 1).addDays(dayCount));
    // Body character 6 is the tube code; codes in kQcTubes are mapped, any other character is kept
    // as it is.
    char tube = body[5];
    for (const auto& [code, number] : kQcTubes)
        if (code == body[5])
            tube = number;
    qc.QCTube = std::string(1, tube);
    // The lot is body characters 10 and 11, and is empty when the body is shorter than 10.
    qc.QCLot = std::string(middle(body, 10, 2));
    return qc;
}

bool validatedAutomatically(std::string_view Field11temp) {
    // A case-sensitive substring test.
    return containsText(Field11temp, "Automati");
}

void applyValidationMode(std::string_view Field7temp, std::string_view Field11temp,
                         bool& Abnormaltemp, bool& Orange_Flag) {
    // An automatically validated result leaves both flags as they were.
    if (validatedAutomatically(Field11temp))
        return;
    Abnormaltemp = true;
    // Orange_Flag changes only when "M" is present: "M" sets it and "MH" clears it; otherwise it
    // keeps its value.
    if (containsText(Field7temp, "M"))
        Orange_Flag = Field7temp == "M";
}

} // namespace gelmira
