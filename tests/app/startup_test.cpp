/*
 * Tests runStartup, which prepares a program folder in a StationState. It creates the working
 * folders and empty logs, reads config.ini, users.ini, email.txt and QC_Target.xls, and reads
 * Sort_Pic.xls only when Sort_Letter is exactly YES. It reports the folder lamps to the observer
 * during start-up. Missing or unreadable workbooks are gathered into one StartupError with a
 * message per file, while a non-numeric value in the ini files ends start-up with a
 * ConversionError.
 */
#include "app/startup.h"
#include "app_fixture.h"
#include "platform/xls.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(Startup, PreparesAnEmptyFolder) {
    TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home);
    // An empty target workbook is enough for start-up to go on.
    writeXls(home / "QC_Target.xls", TextTable{});
    writeFile(home / "config.ini", "[Main]\nResizedImageDest=" + (dir / "resized").string() +
                                       "\ncolor_log=YES\nSource=/somewhere\n");
    // usercount is 3 but only two users are written, so the third name and password are padded
    // with empty text; pw1 is present but empty.
    writeFile(home / "users.ini", "[Main]\nusercount=3\nuser0=anne\npw0=a1\nuser1=bob\npw1=\n");
    // Only the text before the # is kept, trimmed of blanks.
    writeFile(home / "email.txt", "smtp.lab # host\n25 # port\n");
    writeFile(home / "log.txt", "kept\r\n");
    StationState state;
    state.settings.home = home;
    RecordingObserver observer;
    state.observer = &observer;
    runStartup(state);

    for (const char* folder : {"Reports", "QC", "log", "Dest", "Dest2"})
        EXPECT_TRUE(fs::is_directory(home / folder)) << folder;
    // Each of these logs is created empty.
    for (const char* file : {"debug.txt", "QC/log.txt", "QC/QC_NOK_log.txt", "log/color_log.txt",
                             "log/log_orange.txt"})
        EXPECT_EQ(fs::file_size(home / file), 0u) << file;
    EXPECT_EQ(readFile(home / "log.txt"), "kept\r\n") << "an existing log is not emptied";
    // ResizedImageDest gets a "to check" subfolder.
    EXPECT_TRUE(fs::is_directory(dir / "resized" / "to check"));
    EXPECT_TRUE(state.colorLog);
    EXPECT_EQ(state.settings.Source, "/somewhere");
    EXPECT_EQ(state.lamps[size_t(FolderLamp::Source)].hint, "Source: /somewhere");
    // The observer is told of the lamps during start-up, six of them in all.
    EXPECT_EQ(observer.lamps[FolderLamp::Source].hint, "Source: /somewhere") << "shown at once";
    EXPECT_EQ(observer.lamps.size(), 6u);
    EXPECT_EQ(state.accounts.users, (std::vector<std::string>{"anne", "bob", ""}));
    EXPECT_EQ(state.accounts.pw, (std::vector<std::string>{"a1", "", ""}));
    EXPECT_EQ(state.email.smtphost, "smtp.lab");
    EXPECT_EQ(state.email.emailport, "25");
}

TEST(Startup, MissingWorkbooksEndStartUpWithTheirMessages) {
    TempDir dir;
    // Neither workbook exists, so one error carries both messages, the QC target first.
    writeFile(dir / "config.ini", "[Main]\nSort_Letter=YES\n");
    StationState state;
    state.settings.home = dir.path();
    try {
        runStartup(state);
        FAIL() << "start-up went on without its workbooks";
    } catch (const StartupError& e) {
        EXPECT_EQ(e.messages(), (std::vector<std::string>{"File QC_Target.xls not present!",
                                                          "File Sort_Pic.xls not present!"}));
    }
    writeXls(dir / "QC_Target.xls", TextTable{});
    writeFile(dir / "config.ini", "[Main]\nSort_Letter=yes\n");
    // Lower-case "yes" does not ask for Sort_Pic, so its absence no longer stops start-up.
    EXPECT_NO_THROW(runStartup(state)) << "only exactly YES asks for the sort table";
}

TEST(Startup, ReadsTheTargetAndSortWorkbooks) {
    TempDir dir;
    TextTable targets;
    targets.appendRow({"Tube", "Label", "", "", "", "", "", "", "I", "J", "K", "ABO"});
    targets.appendRow({"1", "Tube 1", "", "", "", "", "", "", "", "", "", "2.5"});
    writeXls(dir / "QC_Target.xls", targets);
    TextTable sort;
    sort.appendRow({"Type", "Note", "Letter"});
    sort.appendRow({"Lumaclone", "", "D"});
    writeXls(dir / "Sort_Pic.xls", sort);
    writeFile(dir / "config.ini", "[Main]\nSort_Letter=YES\n");
    StationState state;
    state.settings.home = dir.path();
    runStartup(state);
    EXPECT_EQ(state.QC_RefGrid, targets);
    // The workbook's two rows come after an empty row 0, which makes three rows in the grid.
    ASSERT_EQ(state.Sort_Pic_grid.rowCount(), 3u);
    EXPECT_EQ(state.Sort_Pic_grid.cell(0, 0), "") << "row 0 stays empty";
    EXPECT_EQ(state.Sort_Pic_grid.cell(1, 2), "Letter");
    EXPECT_EQ(state.Sort_Pic_grid.cell(2, 0), "Lumaclone");
    EXPECT_EQ(state.Sort_Pic_grid.cell(2, 2), "D");

    writeFile(dir / "config.ini", "[Main]\nSort_Letter=NO\n");
    // Start-up runs again on the same state; with NO, the sort grid ends up empty.
    runStartup(state);
    EXPECT_EQ(state.Sort_Pic_grid.rowCount(), 0u) << "the sort table is read only for YES";
}

TEST(Startup, UnreadableWorkbooksEndStartUpNamingTheFile) {
    TempDir dir;
    // An empty file and a semicolon text file both fail to read as workbooks; only the start of
    // the second message is checked.
    writeFile(dir / "QC_Target.xls", "");
    writeFile(dir / "Sort_Pic.xls", "Type;Letter\r\n");
    writeFile(dir / "config.ini", "[Main]\nSort_Letter=YES\n");
    StationState state;
    state.settings.home = dir.path();
    try {
        runStartup(state);
        FAIL() << "start-up went on with unreadable workbooks";
    } catch (const StartupError& e) {
        ASSERT_EQ(e.messages().size(), 2u);
        EXPECT_EQ(e.messages()[0], (dir / "QC_Target.xls").string() +
                                       " is not a readable Excel workbook: the file is empty");
        // rfind from position 0 returning 0 tests that the message starts with this prefix.
        EXPECT_EQ(e.messages()[1].rfind(
                      (dir / "Sort_Pic.xls").string() + " is not a readable Excel workbook: ", 0),
                  0u)
            << e.messages()[1];
    }
}

TEST(Startup, ConversionErrorsStopStartUp) {
    TempDir dir;
    writeXls(dir / "QC_Target.xls", TextTable{});
    // A non-numeric usercount stops start-up with an error that names the key.
    writeFile(dir / "users.ini", "[Main]\nusercount=many\n");
    StationState state;
    state.settings.home = dir.path();
    try {
        runStartup(state);
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("usercount"), std::string::npos) << e.what();
    }
    writeFile(dir / "users.ini", "[Main]\nusercount=0\n");
    // With a valid usercount, the bad BagStart in config.ini is what now stops start-up.
    writeFile(dir / "config.ini", "[Main]\nBagStart=six\n");
    EXPECT_THROW(runStartup(state), ConversionError);
}

} // namespace
} // namespace gelmira
