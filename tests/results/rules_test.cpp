/*
 * Tests the rules that turn raw well data into display text. They cover colour by well name, name
 * rewrites under a request, grade codes to text, text offsets by length, lot letters, QC specimen
 * decoding and validation-mode flags. Each test is a case table checked in a loop, with the input
 * echoed on failure. Input that cannot be read as a number throws ConversionError, and a QC ID
 * that does not match returns an empty result.
 */
#include "platform/errors.h"
#include "results/rules.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

// Matching is exact and case-sensitive: "anti-a", "Anti-K" and "" fall to the default "$FFFFFF".
// "DS-1024" and "DS-Ctrl" share a colour, while "DS-3" does not.
TEST(WellColour, ComesFromTheNameTable) {
    struct Case {
        const char* name;
        const char* colour;
    };
    const Case cases[] = {
        {"Anti-A", "$CFB474"},     {"Anti-B", "$59E9E4"},     {"Anti-C", "$8798EE"},
        {"Anti-c 2nd", "$A68CBA"}, {"Anti-D 2nd", "$9BA4AE"}, {"Anti-E", "$586386"},
        {"Anti-e", "$5DEE52"},     {"0.8-Surg2", "$7F82FC"},  {"B-Cells", "$7F7FFF"},
        {"IgG", "$BCD98F"},        {"DS-1024", "$6EE1F6"},    {"DS-Ctrl", "$6EE1F6"},
        {"Anti-K", "$FFFFFF"},     {"Ctrl", "$FFFFFF"},       {"anti-a", "$FFFFFF"},
        {"DS-3", "$FFFFFF"},       {"", "$FFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wellColour(c.name), c.colour) << c.name;
}

TEST(WellNameRules, RewritesInOrder) {
    struct Case {
        const char* raw;
        const char* OREQ;
        const char* name;
        const char* colour;
    };
    // Commas become spaces. The request must match exactly, so "PANEL COOMBS " with a trailing
    // space rewrites nothing. Under a panel, the text up to the first '-' is replaced ("Cell-1-b"
    // becomes "Coombs-1-b"), or a prefix is added when there is no dash ("Ctrl" becomes
    // "Coombs-Ctrl"). "=B1234-6789" first becomes "4-6789" and then "Coombs-6789", which shows the
    // bag rule runs before the panel rule.
    const Case cases[] = {
        {"C3b,C3d", "ABO", "C3b C3d", "$FFFFFF"},
        {"Anti-A", "ABO", "Anti-A", "$CFB474"},
        // "=B" bag numbers: 9 characters from the 6th
        {"=B123456789012345", "ABO", "456789012", "$FFFFFF"},
        {"=B1234567", "ABO", "4567", "$FFFFFF"},
        {"=B12", "ABO", "", "$FFFFFF"},
        // panel profiles: the colour is chosen before the rewrite
        {"0.8-Surg1", "PANEL COOMBS", "Coombs-Surg1", "$7F82FC"},
        {"Cell-1-b", "PANEL COOMBS", "Coombs-1-b", "$FFFFFF"},
        {"Ctrl", "PANEL COOMBS", "Coombs-Ctrl", "$FFFFFF"},
        {"Anti-D", "PANEL FICINE", "Ficine-D", "$9BA4AE"},
        {"Anti-D", "PANEL COOMBS ", "Anti-D", "$9BA4AE"},
        {"=B1234-6789", "PANEL COOMBS", "Coombs-6789", "$FFFFFF"},
    };
    for (const auto& c : cases) {
        WellName got = applyWellNameRules(c.raw, c.OREQ, 6, 9);
        EXPECT_EQ(got.name, c.name) << c.raw << " / " << c.OREQ;
        EXPECT_EQ(got.colour, c.colour) << c.raw;
    }
    // The last two arguments are the start (1-based) and the length of the bag-number cut. For
    // example, start 3 and length 4 on "=B123456789" give "1234". Start 0 acts like 1, while a
    // start past the end or a negative length gives "".
    EXPECT_EQ(applyWellNameRules("=B123456789", "", 3, 4).name, "1234");
    EXPECT_EQ(applyWellNameRules("=B123456789", "", 0, 3).name, "=B1");
    EXPECT_EQ(applyWellNameRules("=B123456789", "", 40, 3).name, "");
    EXPECT_EQ(applyWellNameRules("=B123456789", "", 3, -1).name, "");
}

TEST(GradeTexts, ReactionGradeAndSecondGrade) {
    struct Case {
        const char* code;
        const char* grade;
        const char* second;
    };
    // Codes missing from the table give "?" as the grade, while the second text falls back to the
    // number. One leading '-' is dropped: "-10" reads as 10, and "--5" becomes -5, printed as
    // "-5". Leading zeros vanish, so "007" gives "7".
    const Case cases[] = {
        {"0", "0", "0"},
        {"5", "0.5", "0.5"},
        {"10", "1+", "1+"},
        {"40", "4+", "4+"},
        {"50", "5+", "5+"},
        {"51", "?", "51"},
        {"90", "Well NF", "Well NF"},
        {"101", "Light high", "Light high"},
        {"114", "?", "114"},
        {"119", "C. detect", "C. detect"},
        {"256", "C. not det", "C. not det"},
        {"260", "Wr pos", "Wr pos"},
        {"999", "Not appl", "Not appl"},
        {"-10", "1+", "1+"},
        {"--5", "?", "-5"},
        {"007", "?", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reactionGradeText(c.code), c.grade) << c.code;
        EXPECT_EQ(secondGradeText(c.code), c.second) << c.code;
    }
    // An empty code means 0 for the grade, but the second grade throws.
    EXPECT_EQ(reactionGradeText(""), "0") << "an empty grade counts as 0";
    EXPECT_THROW(secondGradeText(""), ConversionError) << "an empty second grade stops the file";
    for (const char* bad : {"x", "4+", "-", "1 0"}) {
        EXPECT_THROW(reactionGradeText(bad), ConversionError) << bad;
        EXPECT_THROW(secondGradeText(bad), ConversionError) << bad;
    }
}

TEST(TextOffsets, ByLengthWithTheirLimits) {
    struct Case {
        std::size_t length;
        const char* name;
        const char* grade;
        const char* second;
    };
    // Lengths 0 to 10 have fixed offsets. From 11 on, the name and second-grade offsets return the
    // given fallback and the grade offset returns "0". From length 8 on, the three columns differ.
    const Case cases[] = {
        {0, "150", "150", "160"}, {1, "130", "130", "140"},  {6, "65", "65", "75"},
        {7, "50", "50", "60"},    {8, "45", "35", "55"},     {9, "30", "20", "45"},
        {10, "20", "5", "35"},    {11, "keep", "0", "keep"}, {40, "keep", "0", "keep"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameOffset(c.length, "keep"), c.name) << c.length;
        EXPECT_EQ(gradeOffset(c.length), c.grade) << c.length;
        EXPECT_EQ(secondGradeOffset(c.length, "keep"), c.second) << c.length;
    }
}

TEST(LotLetters, ReplaceTheLastTwoCharacters) {
    struct Case {
        const char* lot;
        const char* shown;
    };
    // A code made of the last two characters chooses the letter. Unknown codes and lots shorter
    // than three characters give "?".
    const Case cases[] = {
        {"12340", "123D"}, {"12300", "123J"},     {"1230", "12J"}, {"12390", "123I"},
        {"12345", "123?"}, {"1234540", "12345?"}, {"123", "1?"},   {"12", "?"},
        {"", "?"},         {"AB-10", "AB-A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownLot(c.lot), c.shown) << c.lot;
    // A non-digit in the last two characters throws.
    EXPECT_THROW(shownLot("123A0"), ConversionError);
    EXPECT_THROW(shownLot("ABCD"), ConversionError);
}

TEST(QcSpecimen, RecognitionAndDecoding) {
    const QDate today(2026, 12, 12);
    // body from character 3: 1, day count 032, year digit 5, tube 8, ..., lot L7
    auto qc = decodeQcSpecimen("QC103258xyzL79", today);
    ASSERT_TRUE(qc);
    // Year digit 5 with today's decade gives 2025, and 32 days after 1 January gives 2 February.
    EXPECT_EQ(qc->QCperdate, "02/02/2025");
    EXPECT_EQ(qc->QCTube, "2");
    EXPECT_EQ(qc->QCLot, "L7");

    // "TDAQC" IDs: the body starts at character 7 and has no lot
    qc = decodeQcSpecimen("TDAQC91000667A", today);
    ASSERT_TRUE(qc);
    EXPECT_EQ(qc->QCperdate, "01/01/2026");
    EXPECT_EQ(qc->QCTube, "1");
    EXPECT_EQ(qc->QCLot, "");

    // the decade comes from the current year; unknown tube codes stay
    qc = decodeQcSpecimen("QC13659Z000A19", QDate(2031, 1, 1));
    ASSERT_TRUE(qc);
    // Year digit 9 in the 2030s gives 2039, and 365 days after 1 January 2039 is 1 January 2040.
    EXPECT_EQ(qc->QCperdate, "01/01/2040");
    EXPECT_EQ(qc->QCTube, "Z");

    // These do not match the QC form, so they return empty rather than throwing.
    for (const char* notQc :
         {"QC103258xyz-79", "QC103258xyz 79", "QC103258xyzL7", "XX103258xyzL79", "S00112345678901"})
        EXPECT_FALSE(decodeQcSpecimen(notQc, today)) << notQc;

    // These match the form but have a non-digit where a number is read, so they throw.
    for (const char* bad : {"QC1A32588xyz79", "QCA032588xyz79", "QC1+3258xyzL79", "QC1032X8xyzL79"})
        EXPECT_THROW(decodeQcSpecimen(bad, today), ConversionError) << bad;
}

TEST(ValidationMode, SetsAbnormalAndOrange) {
    struct Case {
        const char* flags;
        const char* mode;
        bool orangeBefore;
        bool abnormal;
        bool orange;
    };
    const Case cases[] = {
        {"M", "Automatic", false, false, false}, {"M", "Automatique", true, false, true},
        {"M", "Dr Who", false, true, true},      {"MX", "Dr Who", true, true, false},
        {"P", "Dr Who", true, true, true},       {"", "", false, true, false},
    };
    for (const auto& c : cases) {
        // orange is read as well as written, so each case sets its starting value and checks the
        // result.
        bool abnormal = false, orange = c.orangeBefore;
        applyValidationMode(c.flags, c.mode, abnormal, orange);
        EXPECT_EQ(abnormal, c.abnormal) << c.flags << "/" << c.mode;
        EXPECT_EQ(orange, c.orange) << c.flags << "/" << c.mode;
    }
}

} // namespace
} // namespace gelmira
