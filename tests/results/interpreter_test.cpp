/*
 * These tests drive the Interpreter over record lines (H, P, O, R, M and L) built by the fixture
 * helpers. Walk creates each Interpreter over its own CurrentResult and LisWorkList, plus a
 * callback that snapshots the current result at every composition. The tests then compare those
 * snapshots, the state left in Walk and the work list. Other tests run whole files with run(),
 * checking the colour logs, the deletion of the input and the errors raised on unreadable numbers.
 */
#include "platform/errors.h"
#include "platform/files.h"
#include "result_fixture.h"
#include "results/interpreter.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace gelmira::test;

// Walks lines and keeps a copy of the result at every composition call.
struct Walk {
    CurrentResult current;
    LisWorkList workList;
    std::vector<CurrentResult> composed;
    WalkOptions options;

    // Pins the options' today field so the results do not depend on the day the test runs.
    Walk() { options.today = QDate(2026, 12, 12); }

    Interpreter interpreter() {
        // A new Interpreter is built per walk over the same current and workList, so state carries
        // from one walk to the next; the QC test relies on this. Each composition stores a copy of
        // current as it stands at that moment.
        return Interpreter(options, current, workList, [this] { composed.push_back(current); });
    }
    void walk(const std::vector<std::string>& lines, const std::string& name = "UP1.tra") {
        interpreter().walk(lines, name);
    }
};

std::vector<std::string> sample(std::initializer_list<std::string> body,
                                const std::string& name = "DUPONT^Jean",
                                const std::string& specimen = "S001",
                                const std::string& request = "ABO-RH^1") {
    // The body is wrapped between default H, P and O lines and a closing "L||".
    std::vector<std::string> lines = {hLine(), pLine(name), oLine(specimen, request)};
    lines.insert(lines.end(), body);
    lines.push_back("L||");
    return lines;
}

TEST(Walk, TwoCassettesComposeTwiceWithTheStateOfEachCall) {
    Walk w;
    w.walk(sample({
        rLine(1, "T1", "", "Automatic", "20240105100000"),
        mLine({.seq = 1,
               .name = "Anti-A",
               .well = "1",
               .cassette = "KA",
               .image = "IMG001AB01.bmp",
               .cell = "A1^LA1^20250101"}),
        mLine(
            {.seq = 2, .name = "Anti-B", .well = "2", .cassette = "KA", .image = "IMG001AB01.bmp"}),
        mLine({.seq = 3, .name = "Ctrl", .well = "3", .cassette = "KA", .image = "IMG001AB01.bmp"}),
        rLine(2, "T2", "M", "Dr Who", "20240105110000"),
        mLine({.seq = 1,
               .name = "0.8-Surg1",
               .well = "1",
               .cassette = "KB",
               .lot = "55510",
               .image = "IMG002CD02.bmp",
               .cell = "Surg4^PL1^20250101"}),
        mLine({.seq = 2,
               .name = "0.8-Surg2",
               .well = "2",
               .cassette = "KB",
               .image = "IMG002CD02.bmp"}),
        mLine({.seq = 3,
               .name = "0.8-Surg3",
               .well = "3",
               .cassette = "KB",
               .image = "IMG002CD02.bmp"}),
        mLine({.seq = 4,
               .name = "Ctrl",
               .well = "4",
               .cassette = "KB",
               .lot = "55510",
               .image = "IMG002CD02.bmp"}),
    }));
    // KA and KB have different photographs, so composition happens once when KB's first well
    // record arrives and once at the end.
    ASSERT_EQ(w.composed.size(), 2u);

    const CurrentResult& a = w.composed[0]; // at the first well record of KB
    EXPECT_EQ(a.NomTest, (WellTexts{"Anti-A", "Anti-B", "Ctrl", "", "", ""}));
    EXPECT_EQ(a.Cell[0], "A1");
    EXPECT_EQ(a.Cellot[0], "LA1");
    EXPECT_EQ(a.KID, "KA");
    EXPECT_EQ(a.KLot, "123D");
    EXPECT_EQ(a.KImage, "IMG001AB01.bmp");
    // The cassette type is read from the image name: IMG001AB01.bmp gives AB and IMG002CD02.bmp
    // gives CD.
    EXPECT_EQ(a.prevk7type, "AB");
    EXPECT_EQ(a.K7Type, "CD") << "already the new cassette's type";
    EXPECT_EQ(a.WellNum, "4") << "already the new cassette's first cell";
    EXPECT_EQ(a.K7num, "KB");
    EXPECT_EQ(a.RDT, "20240105100000");
    EXPECT_EQ(a.field7, "");
    EXPECT_EQ(a.field11, "Automatic");
    EXPECT_FALSE(a.ABNORMAL);
    // test already holds R2's value, while RDT, field7 and field11 are still R1's, and R2's date
    // and flag wait in RDTtemp and Field7temp.
    EXPECT_EQ(a.test, "T2") << "the latest R record";
    EXPECT_EQ(a.RDTtemp, "20240105110000");
    EXPECT_EQ(a.Field7temp, "M");

    const CurrentResult& b = w.composed[1]; // at the end
    EXPECT_EQ(b.NomTest, (WellTexts{"0.8-Surg1", "0.8-Surg2", "0.8-Surg3", "Ctrl", "", ""}));
    EXPECT_EQ(b.ColorTest[0], "$7F82FC");
    EXPECT_EQ(b.KID, "KB");
    EXPECT_EQ(b.KLot, "555A");
    EXPECT_EQ(b.prevk7type, "CD");
    EXPECT_EQ(b.K7Type, "CD");
    // latched at KB's second well: the first still saw KA's date
    EXPECT_EQ(b.RDT, "20240105110000");
    EXPECT_EQ(b.field7, "M");
    EXPECT_EQ(b.field11, "Dr Who");
    // b's latched R record has flag M and validator "Dr Who", while a's had no flag and
    // "Automatic"; only b is ABNORMAL.
    EXPECT_TRUE(b.ABNORMAL);

    EXPECT_EQ(w.current.NomTest, WellTexts{}) << "wells cleared after the last composition";
}

TEST(Walk, ALaterSingleWellCassetteTakesTheNextLatch) {
    auto cassette = [](const std::string& id, const std::string& well) {
        return mLine({.well = well, .cassette = id, .image = "IMG" + id + "XX.bmp"});
    };
    Walk w;
    // The values of an R record are latched by a cassette's second well record. KA latches R1. KB
    // has one well, so it gets R3's values, latched by KC's second record. KD, the last cassette,
    // latches nothing: RDT is empty, while field7 still carries F3.
    w.walk(sample({rLine(1, "T1", "F1", "Automatic", "1"), cassette("KA", "1"), cassette("KA", "2"),
                   rLine(2, "T2", "F2", "Automatic", "2"), cassette("KB", "1"),
                   rLine(3, "T3", "F3", "Automatic", "3"), cassette("KC", "1"), cassette("KC", "2"),
                   rLine(4, "T4", "F4", "Automatic", "4"), cassette("KD", "1")}));
    ASSERT_EQ(w.composed.size(), 4u);
    EXPECT_EQ(w.composed[0].RDT, "1");
    EXPECT_EQ(w.composed[1].RDT, "3") << "KB gets what the first record of KC latched";
    EXPECT_EQ(w.composed[1].field7, "F3");
    EXPECT_EQ(w.composed[2].RDT, "3") << "KC latched at its second record";
    EXPECT_EQ(w.composed[3].RDT, "") << "the last single-well cassette latches nothing";
    EXPECT_EQ(w.composed[3].field7, "F3");
}

TEST(Walk, TheSamePhotographNeverComposesWhateverTheCassetteIds) {
    Walk w;
    w.walk(sample(
        {rLine(), mLine({.well = "1", .cassette = "K1"}), mLine({.well = "2", .cassette = "K2"})}));
    ASSERT_EQ(w.composed.size(), 1u);
    EXPECT_EQ(w.workList.back(), "K7 num K2_2") << "the cassette line restarts with the ID";
}

TEST(Walk, WithoutWellRecordsTheLastCompositionStillRuns) {
    Walk w;
    // Without M records the end of the file still composes once, with an empty image and empty
    // wells. The L line does not enter the work list.
    w.walk(sample({rLine()}));
    ASSERT_EQ(w.composed.size(), 1u);
    EXPECT_EQ(w.composed[0].KImage, "");
    EXPECT_EQ(w.composed[0].NomTest, WellTexts{});
    EXPECT_EQ(w.workList, (LisWorkList{hLine(), pLine(), oLine(), "test ABO"}));
}

TEST(Walk, SampleValues) {
    struct Case {
        std::string name, NP, PP;
    };
    // A "^" splits the name into NP and PP. Otherwise the first blank does, and a single word goes
    // to PP only. In the blank form, bytes that are not UTF-8 become U+FFFD; in the "^" form they
    // are kept raw.
    const Case cases[] = {
        {"DUPONT^Jean", "DUPONT", "Jean"},
        {"DUPONT Jean", "DUPONT", "Jean"},
        {"DUPONT Jean Pierre", "DUPONT", "Jean Pierre"},
        {"Jean", "", "Jean"},
        {"", "", ""},
        {"DE LA TOUR^Marie", "DE LA TOUR", "Marie"},
        {"M\xC3\xBCller Hans", "M\xC3\xBCller", "Hans"},
        {"M\xFCller Hans", "M\xEF\xBF\xBDller", "Hans"}, // not UTF-8: U+FFFD
        {"M\xFCller^Hans", "M\xFCller", "Hans"},         // the component form stays as read
    };
    for (const auto& c : cases) {
        Walk w;
        w.walk(sample({}, c.name));
        EXPECT_EQ(w.current.NP, c.NP) << c.name;
        EXPECT_EQ(w.current.PP, c.PP) << c.name;
        EXPECT_EQ(w.current.PID, "P123");
        EXPECT_EQ(w.current.BD, "15/02/1980");
        EXPECT_EQ(w.current.SX, "M");
        EXPECT_EQ(w.current.IID, "VISION-1");
    }

    Walk w;
    // IID is component 4 onward, "d^e". The birth date keeps only its first eight digits, so
    // "1980021512" gives 15/02/1980. In the specimen only the first backslash becomes "+", and the
    // request keeps only its first component.
    w.walk({hLine("a^b^c^d^e"), pLine("X^Y", "P9", "1980021512", "F"),
            oLine("AB\\CD\\EF", "PANEL COOMBS^x^y")});
    EXPECT_EQ(w.current.IID, "d^e") << "component 4 to the end of the field";
    EXPECT_EQ(w.current.BD, "15/02/1980");
    EXPECT_EQ(w.current.OID, "AB+CD\\EF") << "only the first backslash";
    EXPECT_EQ(w.current.OREQ, "PANEL COOMBS");

    // A later P line with an empty birth date clears BD rather than keeping the earlier one.
    w.walk({pLine("X^Y", "P9", "")});
    EXPECT_EQ(w.current.BD, "");
}

// A "^" or a blank in a later field of the patient record leaves the name,
// birth date and sex as the name field alone gives them.
TEST(Walk, PatientNameIsSplitWithinItsOwnField) {
    struct Case {
        std::string name, NP, PP;
    };
    const Case cases[] = {
        {"DUPONT Jean", "DUPONT", "Jean"},
        {"Jean", "", "Jean"},
        {"DUPONT^Jean Pierre", "DUPONT", "Jean Pierre"},
    };
    for (const std::string later : {"DR^House", "12 rue Haute"}) {
        for (const auto& c : cases) {
            Walk w;
            // A P line is built with only the listed fields filled. Field 14 holds a "^" or a
            // blank, which must not change the split of field 6.
            w.walk({record('P', 35,
                           {{3, "P1"}, {6, c.name}, {8, "19800215"}, {9, "F"}, {14, later}})});
            EXPECT_EQ(w.current.NP, c.NP) << c.name << " / " << later;
            EXPECT_EQ(w.current.PP, c.PP) << c.name << " / " << later;
            EXPECT_EQ(w.current.BD, "15/02/1980") << c.name << " / " << later;
            EXPECT_EQ(w.current.SX, "F") << c.name << " / " << later;
        }
    }
}

TEST(Walk, WellValuesOfOneCassette) {
    Walk w;
    // Wells are placed by number, so well 4 lands at index 3. Under the PANEL COOMBS request the
    // names are rewritten; for example, Anti-D becomes Coombs-D and "C3b,C3d" becomes "Coombs-C3b
    // C3d". In the grade field, -30 gives 3+ and 112 gives "Few cel.". From the fourth component
    // on, the text goes to ValTest unchanged.
    w.walk(sample({rLine(),
                   mLine({.name = "Anti-D",
                          .well = "4",
                          .lot = "0012340",
                          .cell = "D3^LOTD^20250101",
                          .grade = "-30^^112^note^more"}),
                   mLine({.name = "C3b,C3d", .well = "2", .grade = "^^5^"}),
                   mLine({.name = "Light-high", .well = "6", .lot = "0012340", .grade = "101"})},
                  "A^B", "S1", "PANEL COOMBS"));
    ASSERT_EQ(w.composed.size(), 1u);
    const CurrentResult& r = w.composed[0];
    EXPECT_EQ(r.NomTest, (WellTexts{"", "Coombs-C3b C3d", "", "Coombs-D", "", "Coombs-high"}));
    EXPECT_EQ(r.ColorTest,
              (WellTexts{"$FFFFFF", "$FFFFFF", "$FFFFFF", "$9BA4AE", "$FFFFFF", "$FFFFFF"}));
    // "Coombs-high" has 11 characters: its offset stays as cleared
    EXPECT_EQ(r.WidthTest, (WellTexts{"0", "0", "0", "45", "0", "0"}));
    EXPECT_EQ(r.ResTest, (WellTexts{"", "0", "", "3+", "", "Light high"}));
    // An empty first grade gives the result "0" (well 2); a single component 101 gives "Light
    // high" and no comment (well 6).
    EXPECT_EQ(r.WidthRes, (WellTexts{"0", "130", "0", "115", "0", "5"}));
    EXPECT_EQ(r.ComTest, (WellTexts{"", "0.5", "", "Few cel.", "", ""}));
    EXPECT_EQ(r.WidthCom, (WellTexts{"0", "115", "0", "55", "0", "0"}));
    EXPECT_EQ(r.ValTest, (WellTexts{"", "", "", "note^more", "", ""}));
    EXPECT_EQ(r.Cell, (WellTexts{"", "", "", "D3", "", ""}));
    EXPECT_EQ(r.Cellot, (WellTexts{"", "", "", "LOTD", "", ""}));
    EXPECT_EQ(r.KLot, "00123?") << "code 2340 is not in the table";
    EXPECT_EQ(r.WellNum, "3") << "kept from the first record, the later ones have no 1 to 6";
}

TEST(Walk, CellNumberWhenFieldFiveIsEmpty) {
    Walk w;
    // With no cell component, WellNum is "5", the grade's first component; in the other tests it
    // comes from the cell text, e.g. D3 gives 3.
    w.walk(sample({rLine(), mLine({.well = "1", .grade = "5^^0^"})}));
    EXPECT_EQ(w.composed.at(0).WellNum, "5");
}

// A reagent field with fewer components than usual stays within its field: the
// grades still come from field 6.
TEST(Walk, ShortReagentFieldKeepsTheGrades) {
    struct Case {
        const char* cell;
        const char* Cell;
        const char* Cellot;
    };
    const Case cases[] = {
        {"A1^L1^20250101", "A1", "L1"},
        {"A1^L1", "A1", "L1"},
        {"A1", "A1", ""},
    };
    for (const auto& c : cases) {
        Walk w;
        w.walk(sample({rLine(), mLine({.well = "2", .cell = c.cell, .grade = "40^^10^seen"})}));
        const CurrentResult& r = w.composed.at(0);
        EXPECT_EQ(r.Cell[1], c.Cell) << c.cell;
        EXPECT_EQ(r.Cellot[1], c.Cellot) << c.cell;
        // Grade 40 gives 4+ and 10 gives 1+, whichever of the three reagent forms precedes them.
        EXPECT_EQ(r.ResTest[1], "4+") << c.cell;
        EXPECT_EQ(r.ComTest[1], "1+") << c.cell;
        EXPECT_EQ(r.ValTest[1], "seen") << c.cell;
    }
}

TEST(Walk, OtherInstrumentsCarryOneMoreComponent) {
    Walk w;
    // For Autovue the reagent field's seventh component is the image. The default instrument takes
    // everything from the sixth component on, which here is "extra^IMG009EF.bmp".
    w.options.InstrType = "Autovue";
    const std::string line = record('M', 6,
                                    {{2, "1"},
                                     {3, "Anti-A"},
                                     {4, "AHG^2^K9^12340^20251231^extra^IMG009EF.bmp"},
                                     {6, "40^^0^"}});
    w.walk(sample({rLine(), line}));
    EXPECT_EQ(w.composed.at(0).KImage, "IMG009EF.bmp");
    EXPECT_EQ(w.composed.at(0).K7Type, "EF");

    Walk vision;
    vision.walk(sample({rLine(), line}));
    EXPECT_EQ(vision.composed.at(0).KImage, "extra^IMG009EF.bmp");
}

TEST(Walk, QcSpecimenIsDecodedOthersKeepTheQcValues) {
    Walk w;
    // A specimen starting with QC fills QCperdate, QCTube and QCLot. The following S0001 specimen
    // leaves them as they were.
    w.walk(sample({}, "A^B", "QC103258xyzL79"));
    EXPECT_EQ(w.current.QCperdate, "02/02/2025");
    EXPECT_EQ(w.current.QCTube, "2");
    EXPECT_EQ(w.current.QCLot, "L7");
    w.walk(sample({}, "A^B", "S0001"));
    EXPECT_EQ(w.current.QCLot, "L7");
}

TEST(Walk, LisWorkListOfASixWellCassette) {
    Walk w;
    std::vector<std::string> lines = {hLine(), pLine(), oLine(), rLine(1, "ABO")};
    // Each well record appends a cassette line whose well digits build up: K7A_1, K7A_12, and so
    // on up to K7A_123456.
    for (int well = 1; well <= 6; ++well)
        lines.push_back(mLine({.well = std::to_string(well), .cassette = "K7A"}));
    w.walk(lines);
    EXPECT_EQ(w.workList, (LisWorkList{hLine(), pLine(), oLine(), "test ABO", "K7 num K7A_1",
                                       "K7 num K7A_12", "K7 num K7A_123", "K7 num K7A_1234",
                                       "K7 num K7A_12345", "K7 num K7A_123456"}));
}

TEST(Walk, LisWorkListOfTwoReverseDiluentWells) {
    Walk w;
    // Each "Reverse diluent" well adds "REV" before its cassette line. A new R record and a new
    // photograph start the digits again at K2_1.
    w.walk({rLine(1, "DAT"), mLine({.name = "Reverse diluent", .well = "1", .cassette = "K1"}),
            mLine({.name = "Reverse diluent", .well = "2", .cassette = "K1"}), rLine(2, "ABO"),
            mLine({.well = "1", .cassette = "K2", .image = "IMG002XX.bmp"})});
    EXPECT_EQ(w.workList, (LisWorkList{"test DAT", "REV", "K7 num K1_1", "REV", "K7 num K1_12",
                                       "test ABO", "K7 num K2_1"}));
}

std::string colourLine(int tag, const std::string& test, const std::string& rdt, bool abTemp,
                       bool orange, bool ab) {
    // Flags print as -1 for true and 0 for false. The tag comes first and the file name last.
    auto f = [](bool b) { return b ? std::string("-1") : std::string("0"); };
    return "line: " + std::to_string(tag) + "|K7: K1|Test: " + test + "|RDT " + rdt +
           "|ABNORMALtemp: " + f(abTemp) + "|Orange_Flag: " + f(orange) + "|ABNORMAL: " + f(ab) +
           "|UP7.tra";
}

TEST(Walk, ColourLogLinesOfASmallFile) {
    TempDir dir;
    const auto file = dir / "src" / "UP7.tra";
    // The log folder is created in advance; the colour logs are written into home/log.
    fs::create_directories(dir / "log");
    writeLines(file, {hLine(), oLine(), rLine(1, "ABO", "M", "Dr Who", "20240105"),
                      mLine({.cassette = "K1", .grade = "40^M^0^"}), "L||"});
    Walk w;
    w.options.colorLog = true;
    w.options.home = dir.path();
    w.current.rebuiltK7 = "K1";
    // run reads the file, logs every line under the given tags and deletes the file once it has
    // been handled.
    w.interpreter().run(file);
    EXPECT_FALSE(fs::exists(file)) << "deleted at the end";

    const std::string none, abo = "ABO", rdt = "20240105";
    const std::vector<std::string> expected = {
        // H
        colourLine(1014, none, none, false, false, false),
        colourLine(1079, none, none, false, false, false),
        colourLine(1184, none, none, false, false, false),
        // O
        colourLine(1014, none, none, false, false, false),
        colourLine(1079, none, none, false, false, false),
        colourLine(1097, none, none, false, false, false),
        colourLine(1184, none, none, false, false, false),
        // R: not validated automatically, flags exactly "M"
        colourLine(1014, none, none, false, false, false),
        colourLine(1079, none, none, false, false, false),
        colourLine(1184, none, none, false, false, false),
        colourLine(1276, abo, none, true, true, false),
        // M: logged before the record is read; it latches and ends the orange frame
        colourLine(1014, abo, none, true, true, false),
        colourLine(1079, abo, none, true, true, false),
        colourLine(1184, abo, none, true, true, false),
        // L
        colourLine(1014, abo, rdt, false, false, true),
        colourLine(1079, abo, rdt, false, false, true),
        colourLine(1184, abo, rdt, false, false, true),
        // end of the file
        colourLine(1673, abo, rdt, false, false, true),
        colourLine(1675, abo, rdt, false, false, true),
        colourLine(1677, abo, rdt, false, false, true),
    };
    EXPECT_EQ(readLines(dir / "log" / "color_log.txt"), expected);
    EXPECT_EQ(readLines(dir / "log" / "log_orange.txt"),
              std::vector<std::string>{"Cadre orange non alors cadre rouge UP7.tra"});
}

TEST(Walk, ColourLogOffWritesNothing) {
    TempDir dir;
    Walk w;
    w.options.home = dir.path();
    w.walk(sample({rLine(), mLine({.grade = "40^M^0^"})}));
    // With colorLog off not even the log folder is created.
    EXPECT_FALSE(fs::exists(dir / "log"));
}

TEST(Walk, BadNumbersStopTheFileAndLeaveItInPlace) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* value;
    };
    // Each case holds an unreadable or out-of-range number: a grade, a well outside 1 to 6, a lot
    // tail or a QC day count. The error must name the file and quote the offending part, e.g. 'A0'
    // for lot 123A0.
    const Case cases[] = {
        {"grade", {rLine(), mLine({.grade = "4x^^0^"})}, "'4x'"},
        {"second grade", {rLine(), mLine({.grade = "40^^^"})}, "''"},
        {"second grade", {rLine(), mLine({.grade = "40^^b2^"})}, "'b2'"},
        {"well number", {rLine(), mLine({.well = "one"})}, "'one'"},
        {"well number", {rLine(), mLine({.well = ""})}, "''"},
        {"well number out of range", {rLine(), mLine({.well = "7"})}, "'7'"},
        {"well number out of range", {rLine(), mLine({.well = "0"})}, "'0'"},
        {"lot", {rLine(), mLine({.lot = "123A0"})}, "'A0'"},
        {"QC day count", {oLine("QC1AB258xyzL79")}, "'1AB2'"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir / "UP9.tra";
        writeLines(file, c.lines);
        Walk w;
        try {
            w.interpreter().run(file);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ConversionError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("UP9.tra"), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.value), std::string::npos) << c.what << ": " << message;
        }
        // The file is kept and nothing composes before the error.
        EXPECT_TRUE(fs::exists(file)) << c.what;
        EXPECT_TRUE(w.composed.empty()) << c.what;
    }
}

} // namespace
} // namespace gelmira
