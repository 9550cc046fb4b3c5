/*
 * Tests the program folder that gelmira-cli init creates: the commented config.ini and what
 * readSettings makes of it, the example QC targets workbook and how compareQcColumn judges results
 * against it, and how init behaves on existing folders, bad arguments, a full disk and a read-only
 * disk. runCli starts the CLI as a separate process and collects its exit code and output. Mount
 * attaches a small tmpfs or a read-only bind mount for one test and detaches it in its destructor,
 * so the disk tests need the right to mount.
 */
#include "app/program_folder.h"
#include "app/settings_reader.h"
#include "platform/files.h"
#include "platform/xls.h"
#include "qc/qc_targets.h"
#include "support/test_support.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

struct CliRun {
    // The exit code stays -1 when the process does not exit normally, for example when it crashes.
    int exitCode = -1;
    std::string out;
    std::string err;
};

CliRun runCli(const QStringList& arguments) {
    QProcess process;
    process.start(GELMIRA_CLI, arguments);
    // Waits at most 60 seconds. A timeout fails the test, but the output is still collected.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The keys written in config.ini as ";Key=default" lines.
std::set<std::string> documentedKeys(const std::string& ini) {
    std::set<std::string> keys;
    // Captures the key name after a semicolon at the start of a line, up to the '='. For example,
    // ";Cycle=30000" gives "Cycle".
    const std::regex line(R"(^;([A-Za-z_][A-Za-z0-9_]*)=)", std::regex::multiline);
    for (std::sregex_iterator it(ini.begin(), ini.end(), line), end; it != end; ++it)
        keys.insert((*it)[1]);
    return keys;
}

// Every file in the folder, hidden ones included, by name.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A file system mounted for one test (a small tmpfs, a read-only bind mount),
// unmounted at the end whatever happens.
class Mount {
public:
    Mount(const char* source, const fs::path& target, const char* type, unsigned long flags,
          const char* options = nullptr)
        : target_(target) {
        // A failed mount leaves mounted_ false, so the destructor does not unmount.
        mounted_ = ::mount(source, target.c_str(), type, flags, options) == 0;
    }
    ~Mount() {
        if (mounted_)
            ::umount2(target_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() {
        // A bind mount does not take MS_RDONLY when first made, so read-only is applied by
        // remounting the existing bind.
        return ::mount(nullptr, target_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    fs::path target_;
    bool mounted_ = false;
};

TEST(ProgramFolder, ConfigIniGivesTheDefaultsWrittenOrUncommented) {
    TempDir dir;
    Settings defaults;
    defaults.home = dir.path();

    const std::string ini = commentedConfigIni();
    writeFile(dir / "config.ini", ini);
    Settings asWritten;
    asWritten.home = dir.path();
    readSettings(asWritten);
    // Settings are compared whole, so any value that config.ini sets differently from the built-in
    // defaults fails this check.
    EXPECT_EQ(asWritten, defaults);

    // An operator who uncomments a key without changing it changes nothing:
    // every default written in the file is the one the program uses.
    const std::string uncommented = std::regex_replace(
        ini, std::regex(R"(^;([A-Za-z_][A-Za-z0-9_]*=))", std::regex::multiline), "$1");
    // Guards against a regex that matches nothing, which would make the second comparison test
    // nothing.
    ASSERT_NE(uncommented, ini);
    writeFile(dir / "config.ini", uncommented);
    Settings allWritten;
    allWritten.home = dir.path();
    readSettings(allWritten);
    EXPECT_EQ(allWritten, defaults);
    EXPECT_EQ(allWritten.Cycle, 30000);
}

TEST(ProgramFolder, ConfigIniDocumentsExactlyTheKeysTheProgramReads) {
    // The keys the settings reader asks for, as its source names them.
    const std::string reader =
        readFile(fs::path(GELMIRA_SOURCE_DIR) / "src/app/settings_reader.cpp");
    std::set<std::string> read;
    // Finds key literals passed as main("Key"), ("Main", "Key") or ("Multi", "Key") in the
    // reader's source text.
    const std::regex asked(
        R"re((?:main\(|\("Main",\s*|\("Multi",\s*)"([A-Za-z_][A-Za-z0-9_]*)")re");
    for (std::sregex_iterator it(reader.begin(), reader.end(), asked), end; it != end; ++it)
        read.insert((*it)[1]);
    // The five numbered traVision and imagesVision keys are added explicitly, five of each.
    for (int i = 1; i <= 5; ++i) {
        read.insert("traVision" + std::to_string(i));
        read.insert("imagesVision" + std::to_string(i));
    }
    // If the call form in the reader's source changes, the scan finds almost nothing, and this
    // guard fails instead of the set comparison.
    ASSERT_GT(read.size(), 40u) << "the reader's keys were not found in its source";
    EXPECT_EQ(documentedKeys(commentedConfigIni()), read);

    // Each key once, each line short enough for any editor and for the reader.
    const std::string ini = commentedConfigIni();
    for (const auto& line : splitLines(ini))
        EXPECT_LE(line.size(), 90u) << line;
    for (const auto& key : read) {
        const std::string written = ";" + key + "=";
        // find and rfind agree only if the key line is written at most once. The set comparison
        // above ensures it is there.
        EXPECT_EQ(ini.find(written), ini.rfind(written)) << key;
    }
}

TEST(ProgramFolder, ExampleTargetsAreLaidOutAsTheComparisonReadsThem) {
    TempDir dir;
    const NewProgramFolder made = makeProgramFolder(dir / "new");
    // makeProgramFolder is expected to write three files, and the workbook read back must equal
    // the built-in example table.
    EXPECT_EQ(made.written.size(), 3u);
    const TextTable targets = readXls(dir / "new" / kExampleQcTargetsName);
    EXPECT_EQ(targets, exampleQcTargets());

    struct Case {
        const char* test;
        const char* result;
        const char* tube;
        const char* verdict;
        bool alert;
    };
    // Each case gives a result and tube for one test column. A failing verdict (NOK) must also
    // call the alert callback, for example Anti-A with result 2 in tube 1.
    for (const Case& c :
         {Case{"Anti-A", "4", "1", "OK", false}, Case{"Anti-A", "2", "1", "NOK", true},
          Case{"Anti-B", "0", "1", "OK", false}, Case{"Anti-B", "1", "1", "NOK", true},
          Case{"Anti-D", "2", "4", "OK", false}, Case{"Ctrl", "1", "2", "NOK", true},
          Case{"0.8-Surg1", "0", "3", "OK", false}}) {
        bool alerted = false;
        const QcVerdict verdict = compareQcColumn(targets, c.test, c.result, c.tube,
                                                  [&](const std::string&) { alerted = true; });
        EXPECT_EQ(verdict.QCFlag2, c.verdict) << c.test << " " << c.result << " tube " << c.tube;
        EXPECT_EQ(alerted, c.alert) << c.test << " " << c.result << " tube " << c.tube;
    }

    // "Set QC" opens on it: every target is a whole number.
    TextTable qualitative = targets;
    // qcSettingsFrom must accept the example targets without throwing.
    EXPECT_NO_THROW(qcSettingsFrom(qualitative, targets));
}

TEST(ProgramFolder, InitMakesAFolderThatStartsOnceItHasRealTargets) {
    TempDir dir;
    const fs::path home = dir / "lab" / "gelmira"; // parents made too
    // Two missing parent folders must be created by init.
    CliRun r = runCli({"init", q(home)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(namesIn(home),
              (std::set<std::string>{"config.ini", "users.ini", "QC_Target.example.xls"}));
    EXPECT_EQ(readFile(home / "config.ini"), commentedConfigIni());
    EXPECT_EQ(readFile(home / "users.ini"), emptyUsersIni());
    EXPECT_TRUE(contains(r.out, "QC_Target.xls")) << r.out;

    // The example is never taken for the real targets.
    r = runCli({"--home", q(home), "tick"});
    // With only the example workbook present, tick exits with 1 and reports that QC_Target.xls is
    // missing.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "File QC_Target.xls not present!")) << r.err;

    fs::copy_file(home / kExampleQcTargetsName, home / "QC_Target.xls");
    r = runCli({"--home", q(home), "tick"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(ProgramFolder, FilesFollowTheUmaskSoAGroupCanShareTheFolder) {
    // The service and the desk share one folder through a group and umask 002.
    TempDir dir;
    // The child processes inherit umask 002. The old umask is restored before the ASSERTs, so a
    // failing assertion does not leave it changed.
    const mode_t before = ::umask(0002);
    CliRun init = runCli({"init", q(dir / "home")});
    fs::copy_file(dir / "home" / kExampleQcTargetsName, dir / "home" / "QC_Target.xls");
    CliRun tick = runCli({"--home", q(dir / "home"), "tick"});
    ::umask(before);
    ASSERT_EQ(init.exitCode, 0) << init.err;
    ASSERT_EQ(tick.exitCode, 0) << tick.err;
    const auto groupWrite = fs::perms::group_write;
    // These are the files that init and tick create; each must keep the group write bit that umask
    // 002 allows.
    for (const char* name :
         {"config.ini", "users.ini", kExampleQcTargetsName, "log.txt", "QC/log.txt", "debug.txt"})
        EXPECT_NE(fs::status(dir / "home" / name).permissions() & groupWrite, fs::perms::none)
            << name;
}

TEST(ProgramFolder, InitChangesNothingThatExists) {
    TempDir dir;
    const fs::path home = dir / "home";
    // An operator's folder: their own accounts and targets, no config.ini yet.
    writeFile(home / "users.ini", "[Main]\nusercount=1\nuser0=ana\npw0=secret\n");
    writeFile(home / kExampleQcTargetsName, "not a workbook");
    // The existing users.ini and workbook are kept, config.ini is still added, and the output
    // reports each file that was kept.
    CliRun r = runCli({"init", q(home)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(home / "users.ini"), "[Main]\nusercount=1\nuser0=ana\npw0=secret\n");
    EXPECT_EQ(readFile(home / kExampleQcTargetsName), "not a workbook");
    EXPECT_EQ(readFile(home / "config.ini"), commentedConfigIni());
    EXPECT_TRUE(contains(r.out, "kept as it was: " + (home / "users.ini").string())) << r.out;

    // A folder that holds a config.ini is refused, and its files stay as they are.
    writeFile(home / "config.ini", "[Main]\nSource=/data/vision\n");
    fs::remove(home / "users.ini");
    // A folder that already holds a config.ini is refused, and the removed users.ini is not
    // recreated.
    r = runCli({"init", q(home)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "already holds a config.ini")) << r.err;
    EXPECT_EQ(readFile(home / "config.ini"), "[Main]\nSource=/data/vision\n");
    EXPECT_FALSE(fs::exists(home / "users.ini"));

    // Even a config.ini that is only a dangling link marks a program folder.
    const fs::path linked = dir / "linked";
    fs::create_directories(linked);
    // The link points to a file that does not exist, so fs::exists on it is false. The expectation
    // below also checks that init does not create the link's target.
    fs::create_symlink(dir / "elsewhere.ini", linked / "config.ini");
    r = runCli({"init", q(linked)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(fs::exists(dir / "elsewhere.ini"));
}

TEST(ProgramFolder, InitRunsNoStartUp) {
    TempDir dir;
    // Only the folder given to init is written. The folder named by --home is never created.
    ASSERT_EQ(runCli({"--home", q(dir / "other"), "init", q(dir / "home")}).exitCode, 0);
    // No start-up files, no lock, and --home is not the folder made.
    EXPECT_EQ(namesIn(dir / "home"),
              (std::set<std::string>{"config.ini", "users.ini", "QC_Target.example.xls"}));
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST(ProgramFolder, InitCommandLineMistakes) {
    TempDir dir;
    writeFile(dir / "plain-file", "x");
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // Every mistake exits with 2. A path that is a file, or a path below a file, gets a message
    // naming that file.
    for (const Case& c : {Case{{"init"}, "usage: gelmira-cli init DIR"},
                          Case{{"init", q(dir / "a"), q(dir / "b")}, "usage: gelmira-cli init DIR"},
                          Case{{"init", "--force"}, "usage: gelmira-cli init DIR"},
                          Case{{"init", q(dir / "plain-file")}, "plain-file"},
                          Case{{"init", q(dir / "plain-file" / "below")}, "plain-file"}}) {
        CliRun r = runCli(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
    // None of the failed runs may create anything next to the plain file.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"plain-file"});
}

TEST(ProgramFolder, InitOnAFullOrReadOnlyDiskLeavesNoHalfFolder) {
    TempDir dir;
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    Mount tmpfs("tmpfs", disk, "tmpfs", 0, "size=64k");
    ASSERT_TRUE(tmpfs.mounted()) << "cannot mount a tmpfs (the tests run as root)";
    // Room for the example workbook and the accounts, not for config.ini too.
    const fs::path home = disk / "home";
    fs::create_directories(home);
    writeXls(dir / "probe.xls", exampleQcTargets());
    // Rounds a byte count up to whole 4096-byte pages; for example, 5000 bytes gives 2 pages.
    auto pages = [](uintmax_t bytes) { return (bytes + 4095) / 4096; };
    const uintmax_t room = pages(fs::file_size(dir / "probe.xls")) + pages(emptyUsersIni().size());
    ASSERT_GT(pages(commentedConfigIni().size()), 1u);
    // The filler leaves just enough pages for the workbook and users.ini. config.ini needs at
    // least two pages, as asserted above, so writing it fails.
    writeFile(disk / "filler", std::string(64 * 1024 - room * 4096, 'x'));

    CliRun r = runCli({"init", q(home)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "home/")) << r.err;
    // No config.ini (it would make the folder look finished) and no leftovers.
    EXPECT_FALSE(fs::exists(home / "config.ini"));
    for (const auto& name : namesIn(home))
        EXPECT_FALSE(name.ends_with(".tmp")) << name;

    // With room again, init finishes the folder.
    fs::remove(disk / "filler");
    // Once the filler is removed, running init again completes the folder despite the files left
    // by the failed run.
    r = runCli({"init", q(home)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(home / "config.ini"), commentedConfigIni());
    EXPECT_EQ(readXls(home / kExampleQcTargetsName), exampleQcTargets());

    // A read-only folder: a message naming the file, exit 2.
    const fs::path shelf = dir / "shelf", readOnly = dir / "read-only";
    fs::create_directories(shelf);
    fs::create_directories(readOnly);
    Mount bind(shelf.c_str(), readOnly, nullptr, MS_BIND);
    ASSERT_TRUE(bind.mounted());
    ASSERT_TRUE(bind.makeReadOnly());
    r = runCli({"init", q(readOnly)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, kExampleQcTargetsName)) << r.err;
    // The read-only bind shows the contents of shelf, so an empty shelf proves nothing was written
    // through it.
    EXPECT_TRUE(namesIn(shelf).empty());
}

} // namespace
} // namespace gelmira
