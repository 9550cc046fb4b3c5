#include "app/startup.h"
#include "app_fixture.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(Startup, PreparesAnEmptyFolder) {
    TempDir dir;
    const fs::path home = dir / "home";
    writeFile(home / "QC_Target.xls", "");
    writeFile(home / "config.ini", "[Main]\nResizedImageDest=" + (dir / "resized").string() +
                                       "\ncolor_log=YES\nSource=/somewhere\n");
    writeFile(home / "users.ini", "[Main]\nusercount=3\nuser0=anne\npw0=a1\nuser1=bob\npw1=\n");
    writeFile(home / "email.txt", "smtp.lab # host\n25 # port\n");
    writeFile(home / "log.txt", "kept\r\n");
    StationState state;
    state.settings.home = home;
    runStartup(state);

    for (const char* folder : {"Reports", "QC", "log", "Dest", "Dest2"})
        EXPECT_TRUE(fs::is_directory(home / folder)) << folder;
    for (const char* file : {"debug.txt", "QC/log.txt", "QC/QC_NOK_log.txt", "log/color_log.txt",
                             "log/log_orange.txt"})
        EXPECT_EQ(fs::file_size(home / file), 0u) << file;
    EXPECT_EQ(readFile(home / "log.txt"), "kept\r\n") << "an existing log is not emptied";
    EXPECT_TRUE(fs::is_directory(dir / "resized" / "to check"));
    EXPECT_TRUE(state.colorLog);
    EXPECT_EQ(state.settings.Source, "/somewhere");
    EXPECT_EQ(state.lamps[size_t(FolderLamp::Source)].hint, "Source: /somewhere");
    EXPECT_EQ(state.accounts.users, (std::vector<std::string>{"anne", "bob", ""}));
    EXPECT_EQ(state.accounts.pw, (std::vector<std::string>{"a1", "", ""}));
    EXPECT_EQ(state.email.smtphost, "smtp.lab");
    EXPECT_EQ(state.email.emailport, "25");
}

TEST(Startup, MissingWorkbooksEndStartUpWithTheirMessages) {
    TempDir dir;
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
    writeFile(dir / "QC_Target.xls", "");
    writeFile(dir / "config.ini", "[Main]\nSort_Letter=yes\n");
    EXPECT_NO_THROW(runStartup(state)) << "only exactly YES asks for the sort table";
}

TEST(Startup, ConversionErrorsStopStartUp) {
    TempDir dir;
    writeFile(dir / "QC_Target.xls", "");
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
    writeFile(dir / "config.ini", "[Main]\nBagStart=six\n");
    EXPECT_THROW(runStartup(state), ConversionError);
}

} // namespace
} // namespace gelmira
