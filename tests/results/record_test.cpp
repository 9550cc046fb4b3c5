/*
 * Tests the record parsing layer. recordType classifies a line, hasRequiredSeparators checks '|'
 * counts per type, recordField, fieldComponent and recordFields split on '|' and '^' with 1-based
 * numbers, and RecordCursor walks a line forward. The cases pin down edge behaviour: empty lines,
 * fields past the end, marks beyond the current field, and marks at the very end of a line.
 */
#include "result_fixture.h"
#include "results/record.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

// A letter counts only when '|' follows it. "M" alone, "MX|" and lowercase "h|" are Other, while
// anything may follow "L|".
TEST(RecordType, IsToldByTheFirstTwoCharactersOnly) {
    struct Case {
        const char* line;
        RecordType type;
    };
    const Case cases[] = {
        {"H|\\^&", RecordType::Header},
        {"P|1", RecordType::Patient},
        {"O|", RecordType::Order},
        {"R|1|x", RecordType::Result},
        {"M|1|Anti-A", RecordType::Manufacturer},
        {"L|anything at all", RecordType::Terminator},
        {"C|1|comment", RecordType::Other},
        {"h|lower", RecordType::Other},
        {"M", RecordType::Other},
        {"", RecordType::Other},
        {"MX|", RecordType::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordType(c.line), c.type) << c.line;
}

TEST(RecordType, SeparatorCountsOfWellFormedRecords) {
    using namespace gelmira::test;
    for (const std::string& line :
         {hLine(), pLine(), oLine(), rLine(), mLine({}), std::string("L||")})
        EXPECT_TRUE(hasRequiredSeparators(line)) << line;
    EXPECT_FALSE(hasRequiredSeparators(pLine() + "|"));
    // "M|1|2|3|4" has four separators, while mLine's six fields give five.
    EXPECT_FALSE(hasRequiredSeparators("M|1|2|3|4"));
    // Other has no required count (-1), so a comment line passes with any number of bars.
    EXPECT_TRUE(hasRequiredSeparators("C|a comment | with | bars"));
    EXPECT_EQ(requiredSeparators(RecordType::Other), -1);
}

// Field 1 is the record letter, and a number of 0 or one past the last field gives "". The
// trailing '|' makes an empty fifth field, and "" splits into a single empty field.
TEST(RecordFields, FieldsAndComponentsAreOneBased) {
    const std::string line = "M|1|Anti-A|AHG^3^K7^lot|";
    EXPECT_EQ(recordField(line, 1), "M");
    EXPECT_EQ(recordField(line, 3), "Anti-A");
    EXPECT_EQ(recordField(line, 5), "");
    EXPECT_EQ(recordField(line, 9), "");
    EXPECT_EQ(recordField(line, 0), "");
    EXPECT_EQ(fieldComponent(recordField(line, 4), 2), "3");
    EXPECT_EQ(fieldComponent(recordField(line, 4), 4), "lot");
    EXPECT_EQ(fieldComponent(recordField(line, 4), 5), "");

    EXPECT_EQ(recordFields(line),
              (std::vector<std::string>{"M", "1", "Anti-A", "AHG^3^K7^lot", ""}));
    EXPECT_EQ(recordFields(""), std::vector<std::string>{""});
}

// The cursor looks for its marks in the whole rest of the line, never only
// in the current field, and never moves back.
TEST(RecordCursor, SkipsAndTakesAcrossFields) {
    RecordCursor c("R|1|ABO^x|A|||M||||Automatic||20240105|VIS|ION");
    // Skipping past the second '|' puts the cursor at the start of "ABO^x".
    c.skipPast('|', 2);
    EXPECT_EQ(c.takeUpTo('|'), "ABO^x");
    EXPECT_EQ(c.takeUpTo('^'), "ABO");
    EXPECT_EQ(c.takeUpTo('|'), "ABO^x") << "taking does not move the cursor";
    // Four more '|' pass the fields "ABO^x", "A", "" and "", which lands the cursor on "M".
    c.skipPast('|', 4);
    EXPECT_EQ(c.takeUpTo('|'), "M");
    c.skipPast('|', 4);
    EXPECT_EQ(c.takeUpTo('|'), "Automatic");
    c.skipPast('|', 2);
    EXPECT_EQ(c.takeUpTo('|'), "20240105");
    c.skipPast('|');
    EXPECT_EQ(c.rest(), "VIS|ION") << "everything after the next separator";
}

TEST(RecordCursor, TakeSpansFieldsWhenTheMarkIsFurtherOn) {
    RecordCursor c("M|1|Anti-A|AHG|x^y|0");
    c.skipPast('|', 3);
    // "AHG" holds no '^', so the take runs over the '|' to the next '^', giving "AHG|x".
    EXPECT_EQ(c.takeUpTo('^'), "AHG|x");
    EXPECT_TRUE(c.restContains('^'));
    c.skipPast('^');
    EXPECT_FALSE(c.restContains('^'));
}

TEST(RecordCursor, MissingMarksEndAtTheEndOfTheLine) {
    RecordCursor c("P|1|only");
    EXPECT_TRUE(c.skipPast('|', 2));
    EXPECT_EQ(c.takeUpTo('^'), "only") << "no mark: up to the end of the line";
    // No '|' is left after "only". The failed skip still moves the cursor to the end, and every
    // read from there is empty.
    EXPECT_FALSE(c.skipPast('|', 5));
    EXPECT_TRUE(c.atEnd());
    EXPECT_EQ(c.takeUpTo('|'), "");
    EXPECT_EQ(c.rest(), "");
    EXPECT_EQ(c.peek(), '\0');
    EXPECT_FALSE(c.skipPast('|'));
    EXPECT_TRUE(c.atEnd());
    // restart returns the cursor to the first character.
    c.restart();
    EXPECT_EQ(c.takeUpTo('|'), "P");

    RecordCursor terminator("L||");
    EXPECT_TRUE(terminator.skipPast('|', 2)) << "a mark that ends the line is found";
    EXPECT_TRUE(terminator.atEnd());
    EXPECT_FALSE(terminator.skipPast('|'));
}

} // namespace
} // namespace gelmira
