/*
 * Tests readSettings, which reads config.ini from the home folder of a Settings into that same
 * Settings. The readFrom helper writes an ini and reads it on top of earlier settings, so the
 * tests can show that keys removed between reads fall back to their defaults. The cases cover how
 * section and key case, blanks, quotes, CRLF, comments and over-long lines are read, and how
 * values are derived: seconds become milliseconds, and folders become paths under home or UNCRoot.
 * A non-numeric whole number throws a ConversionError naming the key and value and leaves the
 * settings untouched. The instrument count and the per-instrument folder lists are also covered.
 */
#include "app/settings_reader.h"
#include "platform/errors.h"
#include "support/test_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// Taken by value, so each call starts from the given settings; only home is forced to the
// temporary folder.
Settings readFrom(const TempDir& dir, const std::string& ini, Settings previous = {}) {
    writeFile(dir / "config.ini", ini);
    previous.home = dir.path();
    readSettings(previous);
    return previous;
}

// Every key is read; a missing file, or one without the key, gives the
// default of Settings, also when an earlier file set it (a key removed while
// running goes back to its default). Cycle and Timeout are written in seconds.
TEST(SettingsReader, AbsentKeysGiveTheDefaultsOfSettings) {
    using Value = std::function<std::string(const Settings&)>;
    // Member-pointer accessors turn int and string fields into text, so one table can check both
    // kinds against the defaults.
    auto number = [](int Settings::*member) -> Value {
        return [member](const Settings& s) { return std::to_string(s.*member); };
    };
    auto text = [](std::string Settings::*member) -> Value {
        return [member](const Settings& s) { return s.*member; };
    };
    struct Key {
        const char* name;
        const char* written;
        Value value;
    };
    // Every written value differs from its default, so a key that is not read shows up as equal to
    // the default.
    const Key keys[] = {
        {"Prefix", "ZZ", text(&Settings::Prefix)},
        {"Extension", "trx", text(&Settings::Extension)},
        {"Dest", "\\Copies", text(&Settings::Dest)},
        {"Dest2", "\\Moved", text(&Settings::Dest2)},
        {"BagStart", "2", number(&Settings::BagStart)},
        {"BagLenght", "3", number(&Settings::BagLenght)},
        {"Cycle", "60", number(&Settings::Cycle)},
        {"Timeout", "5", number(&Settings::Timeout)},
        {"QCPerDelay", "3", number(&Settings::QCPerDelay)},
        {"Language", "nl", text(&Settings::Language)},
        {"keepimagedays", "9", text(&Settings::keepimagedays)},
        {"InstrType", "Other", text(&Settings::InstrType)},
        {"ResizeFactor", "50", text(&Settings::ResizeFactor)},
        {"GDPRFile", "YES", text(&Settings::GDPRFile)},
        {"ByDay", "YES", text(&Settings::ByDay)},
        {"color_log", "YES", text(&Settings::color_log)},
        {"Starting_delay", "1", text(&Settings::Starting_delay)},
        {"UNCRoot", "/srv", text(&Settings::UNCRoot)},
        {"Source", "/export", text(&Settings::Source)},
        {"Sort_Letter", "A", text(&Settings::Sort_Letter)},
    };
    TempDir dir;
    const Settings defaults;
    Settings missing;
    missing.home = dir.path();
    // Read with no config.ini present at all.
    readSettings(missing);

    std::string every = "[Main]\n";
    for (const Key& key : keys)
        every += std::string(key.name) + "=" + key.written + "\n";
    Settings s = readFrom(dir, every);
    for (const Key& key : keys)
        EXPECT_NE(key.value(s), key.value(defaults)) << key.name << " is not read";
    // Re-read from s, in which every key is set, with only the section header left, so each key
    // must fall back to its default.
    s = readFrom(dir, "[Main]\n", s);

    for (const Key& key : keys) {
        EXPECT_EQ(key.value(missing), key.value(defaults)) << key.name << ", no file";
        EXPECT_EQ(key.value(s), key.value(defaults)) << key.name << ", key removed";
    }
    EXPECT_EQ(missing.home, dir.path());
    // With no Dest key, the copies go to home/Dest.
    EXPECT_EQ(missing.destFolder(), dir.path() / "Dest");
    EXPECT_EQ(missing.instrnumber, 0);
    EXPECT_TRUE(missing.instrumentResultFolders.empty());
}

TEST(SettingsReader, CaseBlanksEmptyValuesAndDerivedValues) {
    TempDir dir;
    // Section and key names match whatever their case, line ends may be CRLF, unknown keys are
    // skipped, and for a repeated key the first value wins.
    Settings s = readFrom(dir, "[MAIN]\r\n"
                               "source =  C:\\Vision\\Export  \r\n"
                               "PREFIX=\r\n"
                               "Cycle=60\r\n"
                               "timeout= 5\r\n"
                               "Language=nl\r\n"
                               "Dest=\\Copies\r\n"
                               "UNCRoot=/srv/shares\r\n"
                               "ImageDest=\"\\\\server\\pictures\"\r\n"
                               "QCDest=\"half quoted\r\n"
                               "Unknown=whatever\r\n"
                               "Source=second value is ignored\r\n"
                               "[multi]\r\n"
                               "INSTRCOUNT=2\r\n");
    // The blanks around the value are trimmed.
    EXPECT_EQ(s.Source, "C:\\Vision\\Export");
    EXPECT_EQ(s.Prefix, "") << "present but empty gives the empty text, not the default";
    // 60 seconds are kept as 60000 milliseconds, and " 5" for Timeout gives 5000.
    EXPECT_EQ(s.Cycle, 60000);
    EXPECT_EQ(s.Timeout, 5000);
    EXPECT_EQ(s.Language, "nl");
    // A Dest starting with a backslash resolves under home.
    EXPECT_EQ(s.destFolder(), dir.path() / "Copies");
    EXPECT_EQ(s.UNCRoot, "/srv/shares");
    EXPECT_EQ(s.ImageDest, "\\\\server\\pictures") << "one pair of quotes is dropped";
    // An unmatched quote is kept as part of the value.
    EXPECT_EQ(s.QCDest, "\"half quoted");
    // Folders as this platform's paths: a relative one lies under the program's
    // folder (its working folder), whatever folder the program was started from.
    EXPECT_EQ(s.folder("export\\UP"), dir.path() / "export/UP");
    EXPECT_EQ(s.folder("/data/export"), fs::path("/data/export"));
    // The share name \\lab\share maps under UNCRoot to /srv/shares/lab/share.
    EXPECT_EQ(s.folder("\\\\lab\\share"), fs::path("/srv/shares/lab/share"));
    EXPECT_EQ(s.folder(""), fs::path()) << "an empty folder stays unset";
    // INSTRCOUNT is read from the [multi] section.
    EXPECT_EQ(s.instrnumber, 2);
}

TEST(SettingsReader, IndentedKeysLongCommentsAndTooLongLines) {
    TempDir dir;
    // The comment is over 300 characters long and has Cycle=5 near its end; Cycle must still come
    // out as 60, so no tail of the comment is read as a key.
    const std::string longComment = "; " + std::string(300, 'c') + " Cycle=5\n";
    Settings s = readFrom(dir, "[Main]\n"
                               "Source=/export\n"
                               "   Cycle=60\n"
                               "\tPrefix=ZZ\n" +
                                   longComment + "Language=nl\n");
    EXPECT_EQ(s.Source, "/export") << "an indented key is no continuation of the value above";
    EXPECT_EQ(s.Cycle, 60000);
    EXPECT_EQ(s.Prefix, "ZZ");
    EXPECT_EQ(s.Language, "nl");

    // A value the reader could only read in part is refused, not shortened.
    const std::string longPath = "/" + std::string(250, 'p');
    writeFile(dir / "config.ini", "[Main]\nCycle=60\nSource=" + longPath + "\n");
    Settings before;
    before.home = dir.path();
    try {
        readSettings(before);
        ADD_FAILURE() << "a 257-character line was read";
    } catch (const GelmiraError& e) {
        // The error names the file and the line number.
        EXPECT_NE(std::string(e.what()).find("config.ini, line 3"), std::string::npos) << e.what();
    }
    // "Source=" plus 191 characters makes a 198-character line.
    EXPECT_EQ(readFrom(dir, "[Main]\nSource=" + longPath.substr(0, 191) + "\n").Source,
              longPath.substr(0, 191))
        << "the longest line that is read whole";
}

TEST(SettingsReader, NonNumericWholeNumberNamesKeyAndValue) {
    // Each whole-number key gets "1.5x"; Source is set to "new" before the bad key, yet stays
    // "kept", so a failed read leaves the earlier settings untouched.
    for (const char* key : {"BagStart", "BagLenght", "Cycle", "Timeout", "QCPerDelay"}) {
        TempDir dir;
        Settings before;
        before.Source = "kept";
        writeFile(dir / "config.ini", std::string("[Main]\nSource=new\n") + key + "=1.5x\n");
        before.home = dir.path();
        try {
            readSettings(before);
            ADD_FAILURE() << key << " accepted a non-numeric value";
        } catch (const ConversionError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(key), std::string::npos) << message;
            EXPECT_NE(message.find("1.5x"), std::string::npos) << message;
        }
        EXPECT_EQ(before.Source, "kept") << key << ": a failed read changes nothing";
    }
    TempDir dir;
    writeFile(dir / "config.ini", "[Multi]\ninstrCount=two\n");
    Settings s;
    s.home = dir.path();
    // A non-numeric instrCount is a conversion error too.
    EXPECT_THROW(readSettings(s), ConversionError);
    // An empty instrCount is no number and no error.
    EXPECT_NO_THROW(readFrom(dir, "[Multi]\ninstrCount=\n"));
    // A Cycle whose milliseconds do not fit is not a period.
    EXPECT_THROW(readFrom(dir, "[Main]\nCycle=99999999\n"), ConversionError);
}

TEST(SettingsReader, InstrumentCountAndFolderLists) {
    TempDir dir;
    // Gaps shift the later entries of their own list only.
    Settings s = readFrom(dir, "[Multi]\ninstrCount=2\n"
                               "traVision1=/i/one\ntraVision3=/i/three\n"
                               "imagesVision2=/p/two\nimagesVision3=/p/three\n");
    // Each list drops its own gaps: traVision1 and traVision3 give two entries, just as
    // imagesVision2 and imagesVision3 do.
    EXPECT_EQ(s.instrnumber, 2);
    EXPECT_EQ(s.instrumentResultFolders, (std::vector<std::string>{"/i/one", "/i/three"}));
    EXPECT_EQ(s.instrumentImageFolders, (std::vector<std::string>{"/p/two", "/p/three"}));

    // instrCount removed while running: the count stays, the lists follow the file.
    s = readFrom(dir, "[Multi]\ntraVision2=/i/two\n", s);
    // The count read earlier stays at 2 when instrCount is gone, while the result list is rebuilt
    // from this file alone.
    EXPECT_EQ(s.instrnumber, 2);
    EXPECT_EQ(s.instrumentResultFolders, (std::vector<std::string>{"/i/two"}));

    // No instruments: the lists stay empty whatever folders are written.
    s = readFrom(dir, "[Multi]\ninstrCount=0\ntraVision1=/i/one\n", s);
    // A count of zero empties the lists even though traVision1 is written.
    EXPECT_EQ(s.instrnumber, 0);
    EXPECT_TRUE(s.instrumentResultFolders.empty());
}

} // namespace
} // namespace gelmira
