/*
 * Tests rebuildLines, which reorders the well (M) records of a result file and rewrites its
 * header, patient and order lines, and rebuildResultFile, which does the same to a file on disk.
 * Each test builds input from the fixture's record builders, usually wrapped by sample(), and
 * checks either the rebuilt line list or the file left behind. wellLines shrinks the output to its
 * R and M records so that order and renumbering can be read at a glance. The file tests point
 * Settings::home at a temporary folder, because the trace log is written there.
 */
#include "platform/files.h"
#include "platform/settings.h"
#include "result_fixture.h"
#include "results/rebuild.h"
#include "results/record.h"
#include "support/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace gelmira::test;

// For each R or M line, keeps its first four characters (record letter and sequence number) plus
// field 3. For an M line it also appends component 3 of field 4 (the cassette) and component 2
// (the well). For example, "M|1|A|AHG^1^K00001^..." becomes "M|1|A K00001/1". All other record
// types are dropped.
std::vector<std::string> wellLines(const RebuiltFile& r) {
    std::vector<std::string> out;
    for (const auto& line : r.lines)
        if (recordType(line) == RecordType::Result || recordType(line) == RecordType::Manufacturer)
            out.push_back(line.substr(0, 4) + recordField(line, 3) +
                          (recordType(line) == RecordType::Manufacturer
                               ? " " + fieldComponent(recordField(line, 4), 3) + "/" +
                                     fieldComponent(recordField(line, 4), 2)
                               : ""));
    return out;
}

// Wraps the body in default H, P and O lines and the fixture's "L|1|N" terminator. A rebuilt file
// ends with "L||" instead, which lets tests tell the two apart.
std::vector<std::string> sample(std::initializer_list<std::string> body) {
    std::vector<std::string> lines = {hLine(), pLine(), oLine()};
    lines.insert(lines.end(), body);
    lines.push_back(lLine());
    return lines;
}

// Three wells of cassette K00001 arrive in the order 3, 1, 2 and come back as 1, 2, 3, with their
// sequence numbers reassigned to 1..3. The P line is left out of the separator check because the
// rebuild writes it with 33 separators, while the fixture's P line, which passes the check, has
// 34.
TEST(Rebuild, SortsWellsUnderOneResultAndRenumbers) {
    auto r = rebuildLines(sample({rLine(1, "ABO"), mLine({.seq = 1, .name = "C", .well = "3"}),
                                  mLine({.seq = 2, .name = "A", .well = "1"}),
                                  mLine({.seq = 3, .name = "B", .well = "2"})}));
    EXPECT_EQ(wellLines(r), (std::vector<std::string>{"R|1|ABO^x", "M|1|A K00001/1",
                                                      "M|2|B K00001/2", "M|3|C K00001/3"}));
    EXPECT_EQ(r.lines.back(), "L||");
    for (const auto& line : r.lines) {
        if (recordType(line) != RecordType::Patient) {
            EXPECT_TRUE(hasRequiredSeparators(line)) << line;
        }
    }
}

TEST(Rebuild, KeepsTheFirstOfTwoReadingsOfTheSameWell) {
    auto r = rebuildLines(sample({rLine(), mLine({.well = "2", .grade = "40^^0^b"}),
                                  mLine({.well = "1"}), mLine({.well = "2", .grade = "10^^0^a"})}));
    ASSERT_EQ(r.entries.size(), 2u);
    ASSERT_EQ(r.lines.size(), 7u);
    EXPECT_EQ(recordField(r.lines[5], 6), "10^^0^a") << "the reading that sorts first stays";
}

TEST(Rebuild, TwoCassettesUnderOneResultAreNumberedOn) {
    auto r =
        rebuildLines(sample({rLine(1, "ABO"), mLine({.name = "b2", .well = "2", .cassette = "K2"}),
                             mLine({.name = "a1", .well = "1", .cassette = "K1"}),
                             mLine({.name = "b1", .well = "1", .cassette = "K2"}),
                             mLine({.name = "a2", .well = "2", .cassette = "K1"})}));
    EXPECT_EQ(wellLines(r), (std::vector<std::string>{"R|1|ABO^x", "M|1|a1 K1/1", "M|2|a2 K1/2",
                                                      "M|3|b1 K2/1", "M|4|b2 K2/2"}));
    // K1 is reported even though K2's wells come last in the output, because the input's last M
    // line is a2 on K1.
    EXPECT_EQ(r.lastCassetteId, "K1") << "the last well record in file order";
}

TEST(Rebuild, OneResultPerContiguousRun) {
    // Sorted by cassette the wells run K1 (X), K2 (Y), K2 (Y), K3 (X): X is written twice.
    auto r = rebuildLines(sample({rLine(1, "X"), mLine({.well = "1", .cassette = "K3"}),
                                  mLine({.well = "1", .cassette = "K1"}), rLine(2, "Y"),
                                  mLine({.well = "2", .cassette = "K2"}),
                                  mLine({.well = "1", .cassette = "K2"}), rLine(3, "Z")}));
    // R3 (Z) has no wells and vanishes. K3's well was under X, so a new R for X follows K2 with
    // the next number, 3, and its M numbering restarts at 1.
    EXPECT_EQ(wellLines(r),
              (std::vector<std::string>{"R|1|X^x", "M|1|Anti-A K1/1", "R|2|Y^x", "M|1|Anti-A K2/1",
                                        "M|2|Anti-A K2/2", "R|3|X^x", "M|1|Anti-A K3/1"}))
        << "an R record without wells is dropped";
}

// The two IDs differ only in their last character. Getting three entries shows that well 1 of each
// cassette is not taken as a duplicate.
TEST(Rebuild, LongCassetteIdsKeepDistinctWells) {
    auto r = rebuildLines(sample({rLine(), mLine({.well = "2", .cassette = "CASSETTE-12345"}),
                                  mLine({.well = "1", .cassette = "CASSETTE-12345"}),
                                  mLine({.well = "1", .cassette = "CASSETTE-12346"})}));
    EXPECT_EQ(r.entries.size(), 3u);
}

// "K" < "KA" < "kb" holds both as plain byte order and ignoring case, so only the second case
// below tells the two apart.
TEST(Rebuild, CaseDoesNotChangeTheOrder) {
    auto r = rebuildLines(
        sample({rLine(), mLine({.well = "1", .cassette = "kb"}),
                mLine({.well = "1", .cassette = "KA"}), mLine({.well = "1", .cassette = "K"})}));
    EXPECT_EQ(wellLines(r), (std::vector<std::string>{"R|1|ABO^x", "M|1|Anti-A K/1",
                                                      "M|2|Anti-A KA/1", "M|3|Anti-A kb/1"}));

    // IDs that differ only in case are distinct cassettes whose wells stay together
    r = rebuildLines(sample(
        {rLine(), mLine({.well = "2", .cassette = "ka"}), mLine({.well = "1", .cassette = "KA"}),
         mLine({.well = "1", .cassette = "ka"}), mLine({.well = "2", .cassette = "KA"})}));
    // "KA" sorts before "ka" because 'K' is below 'k' in byte order. Each cassette's two wells
    // stay adjacent instead of interleaving by well number.
    EXPECT_EQ(wellLines(r),
              (std::vector<std::string>{"R|1|ABO^x", "M|1|Anti-A KA/1", "M|2|Anti-A KA/2",
                                        "M|3|Anti-A ka/1", "M|4|Anti-A ka/2"}));
}

// The H and O lines come out exactly as the builders wrote them. The P line is rewritten.
TEST(Rebuild, HeaderPatientAndOrderLines) {
    auto r = rebuildLines(sample({rLine(), mLine({})}));
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "H|\\^&|||Acmegel^Vision^5.0^VISION-1|||||||P|1|20240105");
    EXPECT_EQ(separatorCount(r.lines[1]), 33) << "one fewer than the instrument writes";
    EXPECT_EQ(r.lines[1].back(), '|');
    EXPECT_EQ(r.lines[1].substr(0, 25), "P|1|P123|||DUPONT^Jean||1");
    EXPECT_EQ(r.lines[2], oLine());

    // P fields 34 and 35 pass into the O line
    auto shifted = rebuildLines({hLine(), record('P', 35, {{3, "P1"}, {34, "p34"}, {35, "p35"}}),
                                 oLine(), rLine(), mLine({})});
    // O field 2 becomes its old value "1" followed by P field 34. O field 3 becomes P field 35
    // followed by the specimen "S001".
    EXPECT_EQ(recordField(shifted.lines[2], 2), "1p34");
    EXPECT_EQ(recordField(shifted.lines[2], 3), "p35S001");
}

// The return value is the last cassette ID. The seven newlines are H, P, O, R, two M and L, each
// ended by CRLF, including the last one.
TEST(RebuildFile, RewritesInPlaceWithCrLf) {
    TempDir dir;
    Settings settings;
    settings.home = dir.path();
    const auto file = dir / "UP1.tra";
    writeLines(file, sample({rLine(), mLine({.well = "2"}), mLine({.well = "1"})}));
    EXPECT_EQ(rebuildResultFile(file, settings), "K00001");
    const std::string text = readFile(file);
    EXPECT_NE(text.find("\r\nM|1|Anti-A|AHG^1^"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "L||\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    EXPECT_FALSE(fs::exists(dir / "trace.log")) << "GDPRFile NO leaves no trace";
}

// With no M line, the result tests false and the file keeps its LF endings and its "L|1"
// terminator byte for byte.
TEST(RebuildFile, WithoutWellsTheFileStaysAsItWas) {
    TempDir dir;
    Settings settings;
    settings.home = dir.path();
    const auto file = dir / "UP1.tra";
    const std::string original = hLine() + "\n" + rLine() + "\nL|1\n";
    writeFile(file, original);
    EXPECT_FALSE(rebuildResultFile(file, settings));
    EXPECT_EQ(readFile(file), original);
}

// With GDPRFile set to "YES", trace.log appears in the home folder with two lines for this file,
// the first for well 1. None of the patient's name, ID, birth year or specimen may appear in it.
TEST(RebuildFile, TraceCarriesNoPatientData) {
    TempDir dir;
    Settings settings;
    settings.home = dir.path();
    settings.GDPRFile = "YES";
    const auto file = dir / "UP1.tra";
    writeLines(file, sample({rLine(), mLine({.well = "2"}), mLine({.well = "1"})}));
    rebuildResultFile(file, settings);
    const auto trace = splitLines(readFile(dir / "trace.log"));
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(trace[0].find(" K7 K00001 well 1"), std::string::npos) << trace[0];
    for (const auto& line : trace)
        for (const char* personal : {"DUPONT", "Jean", "P123", "1980", "S001"})
            EXPECT_EQ(line.find(personal), std::string::npos) << line;
}

} // namespace
} // namespace gelmira
