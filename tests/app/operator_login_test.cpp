/*
 * Tests operator login against users.ini, along with password hashing, password storage and the
 * passwd command of gelmira-cli. confirmLogin compares the typed name and password with the
 * accounts in users.ini and sets state.user, logging each attempt. logoff clears the operator.
 * storePassword rewrites users.ini in place, and readAccounts reads it back to check the result.
 * The LoginTest fixture gives each test a temporary home folder with a log subfolder and a
 * recording observer.
 */
#include "app/accounts.h"
#include "app/operator_login.h"
#include "app_fixture.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The home must be set and the log folder must exist before any confirm, because the login log is
// read back from log/log.txt under that home.
struct LoginTest : ::testing::Test {
    TempDir dir;
    StationState state;
    RecordingObserver observer;

    LoginTest() {
        state.settings.home = dir.path();
        state.observer = &observer;
        fs::create_directories(dir / "log");
    }
    void users(const std::string& text) { writeFile(dir / "users.ini", text); }
    std::string loginLog() const { return readFile(dir / "log" / "log.txt"); }
};

// usercount is 4 but only accounts 0 to 2 are written. Accounts 0 and 2 are identical, so
// "anna"/"one" matches both and gives "anna" either way. The empty login is still expected to give
// "Unknown".
TEST_F(LoginTest, ConfirmMatchesNameAndPasswordExactlyAndTheLastMatchWins) {
    users("[Main]\nusercount=4\nuser0=anna\npw0=one\nuser1=Bert\npw1=two\n"
          "user2=anna\npw2=one\n");
    struct Case {
        const char* login;
        const char* password;
        const char* user;
    } cases[] = {
        {"Bert", "two", "Bert"},
        {"bert", "two", "Unknown"}, // letter case counts in the name
        {"Bert", "TWO", "Unknown"}, // and in the password
        {"anna", "one", "anna"},
        {"", "", "Unknown"}, // account 3 is not written: empty name and password
        {"Bert", "", "Unknown"},
    };
    for (const Case& c : cases) {
        // state.user is checked after every call. A failed confirm replaces the previous operator
        // with "Unknown" instead of keeping them: after "Bert" succeeds, "bert" leaves state.user
        // as "Unknown".
        EXPECT_EQ(confirmLogin(state, c.login, c.password), c.user) << c.login << "/" << c.password;
        EXPECT_EQ(state.user, c.user);
    }
    // Every confirm, failed or not, is logged.
    const std::vector<std::string> lines = splitLines(loginLog());
    ASSERT_EQ(lines.size(), std::size(cases));
    EXPECT_TRUE(lines[0].ends_with(" Login Utilisateur: Bert")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" Login Utilisateur: Unknown")) << lines[1];
}

// Account 0 is written with single-byte accents (Windows-1252) and account 1 with UTF-8 sequences.
// The returned name is the file's own bytes, so "Ren\xe9" comes back even though "Ren\xc3\xa9" was
// typed.
TEST_F(LoginTest, AccentsMatchWhetherUsersIniIsWindows1252OrUtf8) {
    // Typed text arrives as UTF-8; the file may be in either encoding.
    users("[Main]\nusercount=2\nuser0=Ren\xe9\npw0=caf\xe9\nuser1=Zo\xc3\xab\npw1=na\xc3\xafve\n");
    EXPECT_EQ(confirmLogin(state, "Ren\xc3\xa9", "caf\xc3\xa9"), "Ren\xe9");
    EXPECT_EQ(confirmLogin(state, "Zo\xc3\xab", "na\xc3\xafve"), "Zo\xc3\xab");
    // Dropping the accents does not match: "Rene" is a different name from the stored one.
    EXPECT_EQ(confirmLogin(state, "Rene", "cafe"), "Unknown");
}

TEST_F(LoginTest, ConfirmReadsUsersIniAgainWhenItChanged) {
    users("[Main]\nusercount=1\nuser0=anna\npw0=old\n");
    // The accounts are loaded into the state before the change, so the next expectations show that
    // confirmLogin does not rely on this copy once users.ini has changed.
    state.accounts = readAccounts(dir / "users.ini");
    EXPECT_EQ(confirmLogin(state, "anna", "old"), "anna");
    storePassword(dir / "users.ini", "anna", "new secret");
    EXPECT_EQ(confirmLogin(state, "anna", "old"), "Unknown");
    EXPECT_EQ(confirmLogin(state, "anna", "new secret"), "anna");

    // A users.ini that cannot be read any more ends the confirm with a message
    // naming it; the operator stays as they were.
    fs::remove(dir / "users.ini");
    // Putting a directory in place of users.ini makes reading it fail, while a file of that name
    // still appears to exist.
    fs::create_directory(dir / "users.ini");
    try {
        confirmLogin(state, "anna", "new secret");
        FAIL() << "no error";
    } catch (const GelmiraError& e) {
        EXPECT_NE(std::string(e.what()).find("users.ini"), std::string::npos) << e.what();
    }
    // The failed confirm leaves the operator from the last successful confirm in place.
    EXPECT_EQ(state.user, "anna");
}

TEST_F(LoginTest, LogoffWritesDebugLineAndClearsTheOperator) {
    state.user = "anna";
    logoff(state);
    EXPECT_EQ(state.user, "");
    // The logoff line goes to debug.txt in the home folder and ends with CRLF.
    EXPECT_TRUE(readFile(dir / "debug.txt").ends_with(" Logoff Utilisateur: anna\r\n"));
}

TEST(Passwords, PlainAndHashedPasswordsMatch) {
    // The hash is a PHC-format Argon2id string, and its parameters appear in the text: m=65536 is
    // in KiB, and t is the number of passes.
    const std::string hash = hashPassword("s3cret");
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    // At least 19 MiB and 2 passes.
    EXPECT_NE(hash.find("m=65536,t=2"), std::string::npos) << hash;
    EXPECT_TRUE(passwordMatches(hash, "s3cret"));
    EXPECT_FALSE(passwordMatches(hash, "s3cre"));
    // A stored value that is not a hash is compared exactly, so length and letter case both count,
    // and two empty strings match.
    EXPECT_TRUE(passwordMatches("plain", "plain"));
    EXPECT_FALSE(passwordMatches("plain", "plai"));
    EXPECT_FALSE(passwordMatches("plain", "plainer"));
    EXPECT_FALSE(passwordMatches("plain", "Plain"));
    EXPECT_TRUE(passwordMatches("", ""));
}

// users.ini here uses CRLF, a comment, a spaced "usercount = 3" and an upper-case "USER0". "anna"
// matches accounts 0 and 2, and only pw2 is replaced. The pw2 in [Other] is a different key and
// must survive.
TEST(Passwords, StoringKeepsEveryOtherLineAndTakesTheAccountALoginMatches) {
    TempDir dir;
    const fs::path ini = dir / "users.ini";
    writeFile(ini, "; operators of the lab\r\n[Main]\r\nusercount = 3\r\nUSER0=anna\r\npw0=a\r\n"
                   "user1=bert\r\npw1=b\r\nuser2=anna\r\npw2=c\r\nextra=kept\r\n"
                   "[Other]\r\npw2=not this one\r\n");
    storePassword(ini, "anna", "fresh");
    Accounts accounts = readAccounts(ini);
    ASSERT_EQ(accounts.nbuser(), 3);
    EXPECT_EQ(accounts.pw[0], "a");
    EXPECT_EQ(accounts.pw[1], "b");
    EXPECT_TRUE(passwordMatches(accounts.pw[2], "fresh"));
    const std::string text = readFile(ini);
    for (const char* kept : {"; operators of the lab", "usercount = 3", "USER0=anna", "extra=kept",
                             "[Other]\r\npw2=not this one"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;

    // A new account is added and counted.
    storePassword(ini, "carla", "hers");
    accounts = readAccounts(ini);
    ASSERT_EQ(accounts.nbuser(), 4);
    EXPECT_EQ(accounts.users[3], "carla");
    EXPECT_TRUE(passwordMatches(accounts.pw[3], "hers"));
    EXPECT_NE(readFile(ini).find("[Other]\r\npw2=not this one"), std::string::npos);
    // Only users.ini may remain in the folder, so any temporary file used while rewriting it must
    // be gone.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "users.ini") << "no temporary file is left";
}

TEST(Passwords, StoringIntoAMissingUsersIniMakesIt) {
    TempDir dir;
    // users.ini does not exist beforehand; storePassword creates it holding one account.
    storePassword(dir / "users.ini", "anna", "x");
    const Accounts accounts = readAccounts(dir / "users.ini");
    ASSERT_EQ(accounts.nbuser(), 1);
    EXPECT_EQ(accounts.users[0], "anna");
    EXPECT_TRUE(passwordMatches(accounts.pw[0], "x"));
}

// gelmira-cli passwd with the password on stdin.
int passwd(const Home& home, const QString& name, const QByteArray& input, std::string* err) {
    // Runs gelmira-cli with --home, the passwd command and the name, feeding input on stdin. It
    // returns the exit code and copies stderr into *err.
    CliProcess process({"--home", q(home.home), "passwd", name});
    process.input(input);
    const CliResult result = process.finish();
    *err = result.err;
    return result.exitCode;
}

TEST(PasswdCommand, StoresTheHashOfOneLineOfInput) {
    Home home;
    writeFile(home.home / "users.ini", "[Main]\nusercount=1\nuser0=anna\npw0=old\n");
    std::string err;
    // Only the first line is taken, with its CRLF stripped, so the stored password is "new one"
    // and "ignored" is dropped.
    EXPECT_EQ(passwd(home, "anna", "new one\r\nignored\n", &err), 0) << err;
    Accounts accounts = readAccounts(home.home / "users.ini");
    ASSERT_EQ(accounts.nbuser(), 1);
    EXPECT_TRUE(passwordMatches(accounts.pw[0], "new one"));

    const std::string before = readFile(home.home / "users.ini");
    // A lone newline and no input at all both count as an empty password: exit code 2, and
    // users.ini stays byte for byte as before.
    for (const QByteArray& refused : {QByteArray("\n"), QByteArray("")}) {
        EXPECT_EQ(passwd(home, "anna", refused, &err), 2);
        EXPECT_NE(err.find("empty password"), std::string::npos) << err;
        EXPECT_EQ(readFile(home.home / "users.ini"), before);
    }
}

} // namespace
} // namespace gelmira
