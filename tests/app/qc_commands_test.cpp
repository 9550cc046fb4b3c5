/*
 * Drives the quality-control commands against a temporary program folder and checks what each one
 * leaves in the QC logs, the target workbook and the station state. QcHome seeds QC_RefGrid with a
 * title row and a tube 1 target row, and QcObserver records every message, red-button change and
 * login request in the order they arrive. Recording a failing cassette must reach both logs and
 * light the button, and acknowledging needs a named operator. A failed screening group lights the
 * button without the error flag. Saving settings reports every invalid cell in one message and
 * writes nothing until all cells are valid.
 */
#include "app/pipeline.h"
#include "app/qc_commands.h"
#include "platform/files.h"
#include "platform/xls.h"
#include "qc/qc_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

// Keeps each callback's argument in arrival order, so a test can assert the exact sequence of
// button states, such as {true, false} after a light and an acknowledgement.
struct QcObserver : StationObserver {
    void message(const std::string& text) override { messages.push_back(text); }
    void qcErrorButtonChanged(bool lit) override { button.push_back(lit); }
    void loginRequested() override { ++logins; }
    std::vector<std::string> messages;
    std::vector<bool> button;
    int logins = 0;
};

// A station state in a temporary program folder with targets for tube 1:
// "Anti-D" at least 3.
struct QcHome {
    test::TempDir dir;
    StationState state;
    QcObserver observer;

    QcHome() {
        state.settings.home = dir.path();
        state.observer = &observer;
        // Eleven blank columns put the Anti-D title and its target of 3 in column 11 of rows 0 and
        // 1, the same cell the settings test later overwrites.
        std::vector<std::string> titles(11, ""), tube1(11, "0");
        titles.push_back("Anti-D");
        tube1.push_back("3");
        state.QC_RefGrid.appendRow(titles);
        state.QC_RefGrid.appendRow(tube1);
    }

    // Tube 1's "Anti-D" at 1+ on instrument 1.
    void failingQcCassette() {
        // Only the first of the six readings is filled: Anti-D graded 1+, against the tube 1
        // target of 3 set up above.
        state.current = test::gradedQcCassette("K1", {"Anti-D", "", "", "", "", ""},
                                               {"1+", "", "", "", "", ""});
        state.current.IID = "1";
    }
};

TEST(QcCommands, RecordingReachesTheLogTheNokLogAndTheRedButton) {
    QcHome h;
    h.failingQcCassette();
    recordQcCassette(h.state);
    // The repeat still appends to both logs, which is why each log holds two lines below.
    recordQcCassette(h.state); // the same result twice
    EXPECT_EQ(readLines(h.dir / "QC/log.txt").size(), 2u);
    EXPECT_EQ(readLines(h.dir / "QC/QC_NOK_log.txt").size(), 2u);
    // A single true: the button is reported when it changes, not on every NOK line.
    EXPECT_EQ(h.observer.button, std::vector<bool>{true});
    EXPECT_TRUE(h.state.qcAlert.ErrorFlag);

    // Tidying folds the two identical lines into one; the kept line carries the reading 1, the
    // target 3 and NOK.
    tidyQcLog(h.state);
    EXPECT_EQ(readLines(h.dir / "QC/log.txt"),
              std::vector<std::string>{"02/03/2024 09:30:15,1,12QC345678901X,L2405,30/06/2024,1,K1,"
                                       "A12,,,1,Anti-D,1,,,3,,NOK"});
}

TEST(QcCommands, AcknowledgementNeedsALoggedInOperator) {
    // Both the empty name and "Unknown" count as nobody logged in.
    for (const char* nobody : {"", "Unknown"}) {
        QcHome h;
        h.failingQcCassette();
        recordQcCassette(h.state);
        h.state.user = nobody;
        EXPECT_FALSE(acknowledgeQcError(h.state));
        // A refusal asks the observer for a login once and leaves the button and the error flag as
        // they were.
        EXPECT_EQ(h.observer.logins, 1);
        EXPECT_TRUE(h.state.qcAlert.redButtonShown);
        EXPECT_TRUE(h.state.qcAlert.ErrorFlag);

        h.state.user = "alice";
        EXPECT_TRUE(acknowledgeQcError(h.state));
        EXPECT_EQ(h.observer.button, (std::vector<bool>{true, false}));
        EXPECT_FALSE(h.state.qcAlert.redButtonShown);
        EXPECT_FALSE(h.state.qcAlert.ErrorFlag);
    }
}

TEST(QcCommands, FailedScreeningGroupShowsTheRedButton) {
    QcHome h;
    std::vector<std::string> lines;
    // Three log lines for the 0.8-Surg1 to 0.8-Surg3 cells, each graded 0, form the screening
    // group that checkScreeningCells reads back from the QC log.
    for (const char* cell : {"0.8-Surg1", "0.8-Surg2", "0.8-Surg3"})
        lines.push_back(std::string("02/03/2024 10:00:00,1,X,L1,,3,K1,B,,,1,") + cell +
                        ",0,\"\",\"\",\"\",\"\",OK,\"\",\"\"");
    test::writeLines(h.dir / "QC/log.txt", lines);
    checkScreeningCells(h.state);
    EXPECT_EQ(h.observer.button, std::vector<bool>{true});
    EXPECT_TRUE(h.state.qcAlert.redButtonShown);
    EXPECT_FALSE(h.state.qcAlert.ErrorFlag); // the e-mail waits for the next QC column
}

TEST(QcCommands, SettingsSaveReportsEveryInvalidCell) {
    QcHome h;
    TextTable qual;
    // Reuses the title row, so column 11 is Anti-D and column 10 has no title; in row 1, columns 8
    // to 11 hold the qualitative marks.
    qual.appendRow(h.state.QC_RefGrid.rows()[0]);
    qual.appendRow({"", "Tube 1", "", "", "", "", "", "", "+", "-", "-", "-"});
    writeXls(h.dir / "QC_Target_qual.xls", qual);

    QcSettings settings = openQcSettings(h.state);
    settings.grid.setCell(1, 11, "x");
    settings.grid.setCell(1, 10, "");
    // Two invalid cells: the untitled column 10 is named "column 11", counted from one, and column
    // 11 is named by its title, in column order.
    EXPECT_EQ(saveQcSettings(h.state, settings).size(), 2u);
    // One message naming both cells, not one message per cell.
    ASSERT_EQ(h.observer.messages.size(), 1u);
    EXPECT_EQ(h.observer.messages[0],
              std::string(kQcSettingsInvalidMessage) + "\nTube 1: column 11\nTube 1: Anti-D");
    // An invalid save writes no workbook at all.
    EXPECT_FALSE(fileExists(h.dir / "QC_Target.xls"));

    settings.grid.setCell(1, 11, "-");
    settings.grid.setCell(1, 10, "-");
    EXPECT_TRUE(saveQcSettings(h.state, settings).empty());
    // A valid "-" is stored as "0", both in the station's target grid and in the saved workbook.
    EXPECT_EQ(h.state.QC_RefGrid.cell(1, 11), "0");
    EXPECT_EQ(readXls(h.dir / "QC_Target.xls").cell(1, 11), "0");
}

} // namespace
} // namespace gelmira
