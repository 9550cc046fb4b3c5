/*
 * Tests how writeLisUpload turns a work list (the H, P and O lines, then the interpretation's
 * test, REV and cassette lines) into image records, writes them as a numbered .UPL file in the LIS
 * folder, and keeps the picture log workbook and the text log. LisRun gives each case a fresh
 * temporary layout, so the log and the LIS folder start empty. Other tests call each pass,
 * collectPictures, writeUploadFile and the picture_log helpers on their own. The random test at
 * the end runs the passes in a fixed order, from markReverseDiluent to numberRecords, and that
 * order is the one these tests rely on.
 */
#include "lis/lis_upload.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/xls.h"
#include "support/fault_mounts.h"
#include "support/test_support.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace gelmira {
namespace {

using test::readFile;
using test::writeFile;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

const std::string H = "H|\\^&|||Vision^^^Acmegel X1^AX21034|||||||P|1|20260312101500";
const std::string P = "P|1|PAT1|||DOE^JOHN||19700101|M";
const std::string O = "O|1|S1||XM^PANEL";
// RDT and JNUM end every image record, after the "Automatic||" fields.
const std::string RDT = "20260312101200";
const std::string JNUM = "AX21034";

// Builds an expected image record: record(2, "XM2", "p.JPG") gives
// "R|2|IMXM2|p.JPG|||||F||Automatic||20260312101200|AX21034".
std::string record(int n, const std::string& kind, const std::string& picture) {
    return "R|" + std::to_string(n) + "|IM" + kind + "|" + picture + "|||||F||Automatic||" + RDT +
           "|" + JNUM;
}

// Puts H, P and O in front of the body, the way the interpretation starts a work list.
Lines withHeader(const Lines& body) {
    Lines lines{H, P, O};
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

// Clock for the uploads; its date shows up as "12/03/2026" in the log's Date column and in
// log.txt.
const QDateTime kDay1(QDate(2026, 3, 12), QTime(10, 30));

// One upload in a fresh folder layout: pictures, the LIS folder, the program's folder.
struct LisRun {
    // dir is declared before paths so that the temporary folder exists when paths is built from
    // it.
    test::TempDir dir;
    // Picture folder, LIS folder, the "GL" file-name prefix, the picture log workbook and the text
    // log, all under one temporary folder.
    LisUploadPaths paths{dir / "images", dir / "lis", "GL", dir / "home" / "Glims_log.xls",
                         dir / "home" / "log.txt"};

    // Creates every folder the upload needs, so a failure comes only from what a case breaks on
    // purpose.
    LisRun() {
        fs::create_directories(paths.pictureFolder);
        fs::create_directories(paths.infoToLis);
        fs::create_directories(paths.pictureLog.parent_path());
    }
    // Only the file names matter for matching, so the contents are a placeholder.
    void pictures(const Lines& names) {
        for (const auto& name : names)
            writeFile(paths.pictureFolder / name, "jpeg");
    }
    // The default OID "S1" matches the sample named in O, and RDT and JNUM are the ones record()
    // expects.
    LisUploadResult upload(const Lines& body, const QDateTime& now = kDay1,
                           const std::string& OID = "S1") {
        return writeLisUpload(withHeader(body), OID, RDT, JNUM, paths, now);
    }
    // Keeps the first four columns so that the Date column, which depends on the clock, stays out
    // of comparisons; min guards against rows shorter than four cells.
    Rows logRows() const {
        Rows rows;
        const TextTable log = readXls(paths.pictureLog);
        for (const auto& row : log.rows())
            rows.push_back({row.begin(), row.begin() + std::min<size_t>(row.size(), 4)});
        return rows;
    }
};

// Header row the log gets even when no data row is written.
const std::vector<std::string> kHeaderRow{"OID", "Test", "JPG", "Index"};

TEST(LisUpload, WorkListsGiveImageRecordsAndLogRows) {
    struct Case {
        const char* name;
        Lines workList; // after the H, P and O lines
        Lines pictures; // files in the picture folder
        Lines records;  // upload lines between the O line and "L||"
        Rows logRows;   // OID, Test, JPG, Index of the data rows
    };
    // Reading the cases: an S2 or S10 picture never matches sample S1, but a lowercase "s1_" does;
    // a cassette with no picture keeps its "K7 num" line as the picture field; ABO and the "^2"
    // test give records but no log rows; PanelEluat has no number in its record but Index 1 in the
    // log.
    const Case cases[] = {
        {"three crossmatch pictures",
         {"test XM", "K7 num 5001_1", "K7 num 5001_12", "K7 num 5002_1", "K7 num 5002_12",
          "K7 num 5003_1", "K7 num 5003_12"},
         {"S1_XM_5001_12.JPG", "S1_XM_5002_12.JPG", "S1_XM_5003_12.JPG"},
         {record(1, "XM1", "S1_XM_5001_12.JPG"), record(2, "XM2", "S1_XM_5002_12.JPG"),
          record(3, "XM3", "S1_XM_5003_12.JPG")},
         {{"S1", "IMXM", "S1_XM_5001_12.JPG", "1"},
          {"S1", "IMXM", "S1_XM_5002_12.JPG", "2"},
          {"S1", "IMXM", "S1_XM_5003_12.JPG", "3"}}},
        {"crossmatch with reverse diluent",
         {"test XM", "REV", "K7 num 5001_1", "REV", "K7 num 5001_12"},
         {"S1_XM_5001_12.JPG"},
         {record(1, "XMREV1", "S1_XM_5001_12.JPG")},
         {{"S1", "IMXMREV", "S1_XM_5001_12.JPG", "1"}}},
        {"reverse diluent two lines after the test",
         {"test XM^2", "K7 num 5001_1", "REV", "K7 num 5001_12"},
         {"S1_XM_5001_12.JPG"},
         {record(1, "XMREV^2", "S1_XM_5001_12.JPG")},
         {}},
        {"panel eluate is logged but not numbered",
         {"test PanelEluat", "K7 num 6001_1", "K7 num 6001_12"},
         {"S1_XM_6001_12.JPG"},
         {record(1, "PanelEluat", "S1_XM_6001_12.JPG")},
         {{"S1", "IMPanelEluat", "S1_XM_6001_12.JPG", "1"}}},
        {"cassette without picture sends its cassette line",
         {"test ABO", "K7 num 7001_1", "K7 num 7001_12"},
         {"S2_XM_7001_12.JPG"},
         {record(1, "ABO", "K7 num 7001_1")},
         {}},
        {"an unlogged test beside a crossmatch",
         {"test ABO", "K7 num 7001_1", "test XM", "K7 num 5001_1"},
         {"S1_XM_7001_1.JPG", "S1_XM_5001_1.JPG", "S10_XM_5001_1.jpg"},
         {record(1, "ABO", "S1_XM_7001_1.JPG"), record(2, "XM1", "S1_XM_5001_1.JPG")},
         {{"S1", "IMXM", "S1_XM_5001_1.JPG", "1"}}},
        {"identification kinds share the sample's numbers",
         {"test IdentCo", "K7 num 8001_1", "test Ident", "K7 num 8002_1"},
         {"s1_XM_8001_1.JPG", "S1_XM_8002_1.JPG"},
         {record(1, "IdentCo1", "s1_XM_8001_1.JPG"), record(2, "Ident2", "S1_XM_8002_1.JPG")},
         {{"S1", "IMIdentCo", "s1_XM_8001_1.JPG", "1"},
          {"S1", "IMIdent", "S1_XM_8002_1.JPG", "2"}}},
        {"no cassette at all", {"test ABO"}, {}, {record(1, "ABO", "")}, {}},
    };
    // Each case gets a fresh LisRun, so its upload file is GLS1_0.UPL: prefix, OID, "_", the first
    // free number 0 and ".UPL".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LisRun run;
        run.pictures(c.pictures);
        const LisUploadResult result = run.upload(c.workList);

        Lines expected = withHeader(c.records);
        expected.push_back("L||");
        EXPECT_EQ(result.lines, expected);
        EXPECT_EQ(result.uploadFile, run.paths.infoToLis / "GLS1_0.UPL");
        // The file holds the same lines as result.lines, joined with CR LF.
        EXPECT_EQ(readFile(result.uploadFile), joinLinesCrLf(expected));
        // The header row comes first, then only the rows of the logged kinds.
        Rows rows{kHeaderRow};
        rows.insert(rows.end(), c.logRows.begin(), c.logRows.end());
        EXPECT_EQ(run.logRows(), rows);
    }
}

// Three uploads of the same work list on three days: the log gets no duplicate rows, the indexes
// stay 1 to 3, and only the file number moves on.
TEST(LisUpload, SameFileAgainKeepsNumbersAndTakesTheNextFileName) {
    LisRun run;
    const Lines pictures{"S1_XM_5001_1.JPG", "S1_XM_5002_1.JPG", "S1_XM_5003_1.JPG"};
    run.pictures(pictures);
    const Lines workList{"test XM", "K7 num 5001_1", "K7 num 5002_1", "K7 num 5003_1"};
    const Lines records{record(1, "XM1", pictures[0]), record(2, "XM2", pictures[1]),
                        record(3, "XM3", pictures[2])};

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The clock moves at most two days, well inside the seven-day purge, so no row is dropped
        // between runs.
        const LisUploadResult result = run.upload(workList, kDay1.addDays(k));
        EXPECT_EQ(result.uploadFile, run.paths.infoToLis / ("GLS1_" + std::to_string(k) + ".UPL"));
        // Drops the three header lines and the closing "L||" so that only the image records are
        // compared.
        EXPECT_EQ(Lines(result.lines.begin() + 3, result.lines.end() - 1), records);
        const TextTable log = readXls(run.paths.pictureLog);
        ASSERT_EQ(log.rowCount(), 4u);
        for (size_t r = 1; r < 4; ++r) {
            EXPECT_EQ(log.cell(r, picture_log::Index), std::to_string(r));
            EXPECT_EQ(log.cell(r, picture_log::Date), "12/03/2026"); // the oldest row stays
        }
    }
    // Earlier upload files are never rewritten.
    EXPECT_EQ(readFile(run.paths.infoToLis / "GLS1_0.UPL"),
              readFile(run.paths.infoToLis / "GLS1_2.UPL"));
}

// Purge keeps a row dated 01/03/2026 up to 08/03/2026 00:00:00 and drops it one second later; rows
// with an empty or unreadable Date are always kept.
TEST(LisUpload, PurgeDropsRowsMoreThanSevenDaysOld) {
    struct Case {
        QDateTime now;
        bool kept;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59)), true},
        {QDateTime(QDate(2026, 3, 8), QTime(0, 0, 0)), true},
        {QDateTime(QDate(2026, 3, 8), QTime(0, 0, 1)), false},
        {QDateTime(QDate(2026, 3, 20), QTime(12, 0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        TextTable log;
        log.appendRow({"OID", "Test", "JPG", "Index", "Date"});
        log.appendRow({"S1", "IMXM", "old.JPG", "1", "01/03/2026"});
        log.appendRow({"S2", "IMXM", "undated.JPG", "1", ""});
        log.appendRow({"S3", "IMXM", "odd.JPG", "1", "not a date"});
        picture_log::purge(log, c.now);
        EXPECT_EQ(log.rowCount(), c.kept ? 4u : 3u);
        // Once the dated row is gone, the undated row moves up to row 1.
        EXPECT_EQ(log.cell(1, picture_log::JPG), c.kept ? "old.JPG" : "undated.JPG");
    }
}

// At kDay1 the 01/03 row is purged and the 10/03 row is kept; the new S1 row directly below it
// counts on to Index 2. A Perl reader then checks that the file is a real workbook, not one that
// only readXls can read.
TEST(LisUpload, LogFileIsPurgedAndReadsWithAnIndependentReader) {
    LisRun run;
    TextTable old;
    old.appendRow({"OID", "Test", "JPG", "Index", "Date"});
    old.appendRow({"S0", "IMXM", "S0_XM_1_1.JPG", "1", "01/03/2026"});
    old.appendRow({"S1", "IMXM", "S1_XM_5000_1.JPG", "1", "10/03/2026"});
    writeXls(run.paths.pictureLog, old);
    run.pictures({"S1_XM_5001_1.JPG"});
    run.upload({"test XM", "K7 num 5001_1"});

    // Prints columns 0 to 4 of each row, separated by tabs; a missing cell prints as empty.
    QProcess perl;
    perl.start("perl", {"-MSpreadsheet::ParseExcel", "-e", R"(
        my $s = (Spreadsheet::ParseExcel->new()->parse($ARGV[0]) or die "unreadable\n")
                ->worksheet(0);
        my ($r0, $r1) = $s->row_range();
        for my $r ($r0 .. $r1) {
            print join("\t", map { my $c = $s->get_cell($r, $_); $c ? $c->value() : "" } 0 .. 4),
                  "\n";
        })",
                        QString::fromStdString(run.paths.pictureLog.string())});
    // waitForFinished returns false if perl could not be started or did not finish within 60
    // seconds.
    ASSERT_TRUE(perl.waitForFinished(60000));
    EXPECT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().toStdString();
    EXPECT_EQ(perl.readAllStandardOutput().toStdString(),
              "OID\tTest\tJPG\tIndex\tDate\n"
              "S1\tIMXM\tS1_XM_5000_1.JPG\t1\t10/03/2026\n"
              "S1\tIMXM\tS1_XM_5001_1.JPG\t2\t12/03/2026\n");
}

// An upload whose cassette has no picture writes a message between ruled lines with CR LF endings,
// stamped with now as dd/MM/yyyy hh:mm:ss.
TEST(LisUpload, MissingCassettePictureIsLogged) {
    LisRun run;
    run.upload({"test ABO", "K7 num 7001_1"});
    EXPECT_EQ(readFile(run.paths.logFile),
              "----------------------------------------------\r\n"
              "12/03/2026 10:30:00 K7 not found for S1 K7 num 7001_1        :-(\r\n"
              "----------------------------------------------\r\n");
}

// Each broken input must throw GelmiraError before anything is written: the picture log stays byte
// for byte, log.txt is not created, the LIS folder stays empty and the pictures stay in place.
TEST(LisUpload, BadLogOrFolderWritesNoUploadFile) {
    struct Case {
        const char* name;
        std::function<void(LisRun&)> breakIt;
        std::string named; // the message names it
    };
    const Case cases[] = {
        {"picture log is not a workbook",
         [](LisRun& r) { writeFile(r.paths.pictureLog, "OID;Test;JPG\r\n"); }, "Glims_log.xls"},
        {"index that is not a number",
         [](LisRun& r) {
             // Index "two" cannot be counted on, so reading the log fails.
             TextTable log;
             log.appendRow({"OID", "Test", "JPG", "Index", "Date"});
             log.appendRow({"S1", "IMXM", "S1_XM_4000_1.JPG", "two", "12/03/2026"});
             writeXls(r.paths.pictureLog, log);
         },
         "Glims_log.xls"},
        {"LIS folder missing", [](LisRun& r) { fs::remove(r.paths.infoToLis); }, "lis"},
        {"LIS folder not a folder",
         [](LisRun& r) {
             // A plain file now stands where the LIS folder should be.
             fs::remove(r.paths.infoToLis);
             writeFile(r.paths.infoToLis, "");
         },
         "lis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LisRun run;
        run.pictures({"S1_XM_5001_1.JPG"});
        // The pictures are written first, so a case can only break the log or the LIS folder.
        c.breakIt(run);
        // Snapshot of the log, or "" if there is none, to prove that a failed upload leaves it
        // unchanged.
        const std::string logBefore =
            fileExists(run.paths.pictureLog) ? readFile(run.paths.pictureLog) : "";
        try {
            // The second cassette has no picture: its "K7 not found" lines
            // belong to an upload that is written, so none appear here.
            run.upload({"test XM", "K7 num 5001_1", "test XM", "K7 num 7777_1"});
            // Reached only if upload returned instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const GelmiraError& e) {
            // The message must name the file or folder at fault.
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        EXPECT_EQ(fileExists(run.paths.pictureLog) ? readFile(run.paths.pictureLog) : "",
                  logBefore);
        EXPECT_FALSE(fileExists(run.paths.logFile));
        // Only checked when the folder still exists; the two folder cases remove it.
        if (fs::is_directory(run.paths.infoToLis)) {
            EXPECT_TRUE(fs::is_empty(run.paths.infoToLis));
        }
        EXPECT_TRUE(fileExists(run.paths.pictureFolder / "S1_XM_5001_1.JPG"));
    }
}

// A sample ID holding "../" must not send the upload file out of the LIS folder: the name comes
// out as "GL____x_S1_0.UPL", directly inside infoToLis.
TEST(LisUpload, SampleIdWithSeparatorsStaysInTheLisFolder) {
    LisRun run;
    const LisUploadResult result = run.upload({"test ABO"}, kDay1, "../../x/S1");
    EXPECT_EQ(result.uploadFile.parent_path(), run.paths.infoToLis);
    EXPECT_EQ(result.uploadFile.filename(), "GL____x_S1_0.UPL");
    EXPECT_TRUE(fileExists(result.uploadFile));
}

// A NUL or another control character in the sample ID would cut the file name
// short (no ".UPL", and a search for a free number that never ends).
TEST(LisUpload, ControlCharactersInTheSampleIdGiveASaneName) {
    // The first OID has an embedded NUL, made by giving the length 4 explicitly; the second has a
    // tab and a CR. Both must come out as a name starting "GLS1_X".
    for (const std::string& OID : {std::string("S1\0X", 4), std::string("S1\tX\r")}) {
        LisRun run;
        // A second upload with the same OID shows that the search for a free number ends and takes
        // a new name.
        const LisUploadResult first = run.upload({"test ABO"}, kDay1, OID);
        const LisUploadResult second = run.upload({"test ABO"}, kDay1, OID);
        EXPECT_EQ(first.uploadFile.parent_path(), run.paths.infoToLis);
        EXPECT_EQ(first.uploadFile.filename().string().substr(0, 6), "GLS1_X");
        EXPECT_EQ(first.uploadFile.extension(), ".UPL");
        EXPECT_NE(first.uploadFile, second.uploadFile);
        EXPECT_TRUE(fileExists(first.uploadFile));
        EXPECT_TRUE(fileExists(second.uploadFile));
    }
}

// The LIS folder full or read-only: an error naming the file and the system's
// reason, and no upload file, whole or partial, that the LIS could read.
TEST(LisUpload, FullOrReadOnlyLisFolderLeavesNoUploadFile) {
    {
        // A 16 KiB tmpfs is mounted over the LIS folder; the case is skipped where the mount
        // cannot be made.
        LisRun run;
        test::ScopedTmpfs disk(run.paths.infoToLis, 16 * 1024);
        GELMIRA_SKIP_UNLESS_MOUNTED(disk);
        // Fills the disk so that writing the upload fails with ENOSPC.
        test::fillDisk(disk.path());
        try {
            run.upload({"test ABO"});
            ADD_FAILURE() << "no error";
        } catch (const GelmiraError& e) {
            // The message holds the folder's path and the system's error text.
            EXPECT_NE(std::string(e.what()).find((run.paths.infoToLis).string()), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
                << e.what();
        }
        // No .UPL file and no leftover .tmp file may be left for the LIS to pick up.
        EXPECT_TRUE(listFiles(disk.path(), "*.UPL").empty());
        EXPECT_TRUE(listFiles(disk.path(), "*.tmp").empty());
    }
    {
        LisRun run;
        // Makes the LIS folder read-only; skipped where that cannot be done.
        test::ScopedReadOnly readOnly(run.paths.infoToLis);
        GELMIRA_SKIP_UNLESS_MOUNTED(readOnly);
        try {
            run.upload({"test ABO"});
            ADD_FAILURE() << "no error";
        } catch (const GelmiraError& e) {
            EXPECT_NE(std::string(e.what()).find("Read-only file system"), std::string::npos)
                << e.what();
        }
        // A failed write leaves nothing in the folder.
        EXPECT_TRUE(fs::is_empty(readOnly.path()));
    }
}

// With 0 and 2 taken, the first write takes 1 and the next one 3; files that already exist are not
// touched.
TEST(LisUpload, UploadFileTakesTheFirstFreeNumber) {
    test::TempDir dir;
    writeFile(dir / "GLS1_0.UPL", "taken");
    writeFile(dir / "GLS1_2.UPL", "taken too");
    EXPECT_EQ(writeUploadFile(dir.path(), "GL", "S1", "a\r\n"), dir / "GLS1_1.UPL");
    EXPECT_EQ(writeUploadFile(dir.path(), "GL", "S1", "b\r\n"), dir / "GLS1_3.UPL");
    EXPECT_EQ(readFile(dir / "GLS1_0.UPL"), "taken");
    EXPECT_EQ(readFile(dir / "GLS1_1.UPL"), "a\r\n");
    // Nothing but the upload files is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

// The passes one by one, on the lines where they do something.
TEST(LisUploadPasses, EachPassOnItsOwnList) {
    // pass changes the list in place; in is what it gets, out is the list expected afterwards.
    struct Case {
        const char* name;
        std::function<void(LisWorkList&)> pass;
        Lines in, out;
    };
    const auto none = Lines{};
    // A REV one or two lines after a test line puts "REV" into the test name, before any caret.
    // placePictures matches cassette keys as parts of picture names: "K7 num 1_1" is matched by
    // both pictures and takes the later one, while 9_1 has no picture and stays. A "/" in a key
    // matches "_" in the name.
    const Case cases[] = {
        {"reverse diluent before a caret",
         markReverseDiluent,
         {H, "test XM^A", "REV", "K7 num 1_1", "test AB", "K7 num 2_1", "REV"},
         {H, "test XMREV^A", "", "K7 num 1_1", "test ABREV", "", "REV"}},
        {"reverse diluent past the end", markReverseDiluent, {H, "test XM"}, {H, "test XM"}},
        {"pictures replace cassette lines, the last match wins",
         [](LisWorkList& l) {
             placePictures(l, {"S1_A_1_1.JPG", "S1_B_1_12.JPG"});
         },
         {H, "test X", "K7 num 1_1", "K7 num 1_12", "K7 num 9_1"},
         {H, "test X", "S1_B_1_12.JPG", "S1_B_1_12.JPG", "K7 num 9_1"}},
        {"a cassette key with a path separator finds its filed picture",
         [](LisWorkList& l) { placePictures(l, {"S1_X_1_2_1.JPG"}); },
         {H, "test X", "K7 num 1/2_1"},
         {H, "test X", "S1_X_1_2_1.JPG"}},
        {"a short patient line or a test line keeps its place",
         [](LisWorkList& l) { placePictures(l, {"S1_Scr_1_1.JPG"}); },
         {H, "P|1|PAT1", "test ABScr", "K7 num 1_1"},
         {H, "P|1|PAT1", "test ABScr", "S1_Scr_1_1.JPG"}},
        {"repeated lines",
         removeRepeatedLines,
         {H, "a", "a", "b", "a", "a", "a"},
         {H, "a", "b", "a"}},
        {"a test line per picture of the same sample and request",
         addTestLinePerPicture,
         {H, "test X", "S1_R_1_1.JPG", "S1_R_2_1.JPG", "test Y", "S1_R_3_1.JPG", "S2_R_4_1.JPG"},
         {H, "test X", "S1_R_1_1.JPG", "test X", "S1_R_2_1.JPG", "test Y", "S1_R_3_1.JPG",
          "S2_R_4_1.JPG"}},
        {"a test name holding the sample and request ends its copies",
         addTestLinePerPicture,
         {H, "test S1_R", "S1_R_1_1.JPG", "S1_R_2_1.JPG"},
         {H, "test S1_R", "S1_R_1_1.JPG", "test S1_R", "S1_R_2_1.JPG"}},
        {"an identical record is made once",
         [](LisWorkList& l) { makeImageRecords(l, "T", "J"); },
         {H, "test X", "p.JPG", "test X", "p.JPG"},
         {H, "R|1|IMX|p.JPG|||||F||Automatic||T|J", "p.JPG", "test X", "p.JPG"}},
        {"only records stay",
         keepRecordLines,
         {H, "P|1", "test X", "x.JPG", "R|1|IMX|x.JPG"},
         {H, "P|1", "R|1|IMX|x.JPG", "L||"}},
    };
    // Each case works on its own copy of in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LisWorkList list = c.in;
        c.pass(list);
        EXPECT_EQ(list, c.out);
    }
}

// Only files directly in the folder whose name starts with the sample (in either case) and ends in
// .jpg (in either case) count. A .txt file, a name with text before the sample, a folder named
// like a picture and pictures in day folders are all left out; so is 72_1, which has no cassette
// line.
TEST(LisUploadPasses, PicturesAreFoundBySampleAndCassetteKey) {
    test::TempDir dir;
    for (const char* name : {"S1_XM_71_12.JPG", "s1_A_XM_71_1.jpg", "S1_XM_72_1.JPG",
                             "S11_XM_71_1.txt", "X_S1_XM_71_1.JPG"})
        writeFile(dir / name, "");
    fs::create_directories(dir / "S1_XM_71_1.jpg"); // a folder is no picture
    // Pictures filed in day folders are not looked for.
    fs::create_directories(dir / "2026-03-12");
    writeFile(dir / "2026-03-12" / "S1_XM_71_123.JPG", "");
    std::string key = "unchanged";
    EXPECT_EQ(
        collectPictures({H, "test XM", "K7 num 71_1", "K7 num 71_12"}, dir.path(), "S1", &key),
        (Lines{"s1_A_XM_71_1.jpg", "S1_XM_71_12.JPG"}));
    // key gets the first cassette key found in the work list.
    EXPECT_EQ(key, "71_1");
    key = "unchanged";
    // With no cassette line, the result is empty and key is not changed.
    EXPECT_TRUE(collectPictures({H, "test XM"}, dir.path(), "S1", &key).empty());
    EXPECT_EQ(key, "unchanged");
    // A missing picture folder gives an empty result, not an error, and key can be left out.
    EXPECT_TRUE(collectPictures({H, "K7 num 71_1"}, dir / "missing", "S1").empty());
}

// The second a.JPG row for S1 is dropped. A blank Index counts on from the row above when that row
// has the same OID, and otherwise starts at 1: b gets 5, c gets 1, and d also gets 1, because its
// row follows an S2 row.
TEST(LisUploadPasses, NumberingFollowsTheLogPerSample) {
    TextTable log;
    log.appendRow({"OID", "Test", "JPG", "Index", "Date"});
    log.appendRow({"S1", "IMXM", "a.JPG", "4", "12/03/2026"});
    log.appendRow({"S1", "IMXM", "b.JPG", "", "12/03/2026"});
    log.appendRow({"S2", "IMXM", "c.JPG", "", "12/03/2026"});
    log.appendRow({"S1", "IMXM", "d.JPG", "", "12/03/2026"});
    log.appendRow({"S1", "IMXM", "a.JPG", "", "12/03/2026"});
    // The largest number the program's whole numbers hold is counted on from.
    log.appendRow({"S3", "IMXM", "e.JPG", "2147483647", "12/03/2026"});
    log.appendRow({"S3", "IMXM", "f.JPG", "", "12/03/2026"});
    log.appendRow({"S3", "IMXM", "g.JPG", "", "12/03/2026"});
    // Duplicates are dropped before numbering, so the dropped row takes no number.
    picture_log::dropRepeatedPictures(log);
    picture_log::numberRows(log);
    EXPECT_EQ(log.rows(), (Rows{{"OID", "Test", "JPG", "Index", "Date"},
                                {"S1", "IMXM", "a.JPG", "4", "12/03/2026"},
                                {"S1", "IMXM", "b.JPG", "5", "12/03/2026"},
                                {"S2", "IMXM", "c.JPG", "1", "12/03/2026"},
                                {"S1", "IMXM", "d.JPG", "1", "12/03/2026"},
                                {"S3", "IMXM", "e.JPG", "2147483647", "12/03/2026"},
                                {"S3", "IMXM", "f.JPG", "2147483648", "12/03/2026"},
                                {"S3", "IMXM", "g.JPG", "2147483649", "12/03/2026"}}));
}

} // namespace
} // namespace gelmira

namespace gelmira {
namespace {

// Work lists made of the pieces interpretation writes, in any order and
// number: the passes never fail, line 0 stays, and only records are sent.
TEST(LisUploadPasses, AnyMixOfWorkListLinesGivesRecordsOnly) {
    // Some pieces are deliberately incomplete: "test" with no name, "K7 num " with no key, an
    // empty line and a short O line.
    const Lines pieces{"P|1|PAT1",   "O|1|S1||XM", "test XM",    "test PanelEluat^x",
                       "REV",        "",           "K7 num 1_1", "K7 num 1_12",
                       "K7 num 2_1", "test",       "K7 num ",    "test IdentCo"};
    // S1_A_XM_2_1 and S1_XM_2_1 both match cassette 2_1, so that the last-match rule is exercised.
    const Lines pictures{"S1_XM_1_12.JPG", "S1_XM_2_1.JPG", "S1_A_XM_2_1.JPG"};
    // A fixed seed makes any failing round repeat; the lists are 0 to 13 lines long after H.
    std::mt19937 random(20260312);
    for (int round = 0; round < 2000; ++round) {
        LisWorkList list{H};
        const size_t length = random() % 14;
        for (size_t i = 0; i < length; ++i)
            list.push_back(pieces[random() % pieces.size()]);
        // Printed before the passes run, so a failure shows the list as it was generated.
        SCOPED_TRACE(testing::PrintToString(list));
        markReverseDiluent(list);
        removeEmptyLines(list);
        placePictures(list, pictures);
        removeEmptyAndRevLines(list);
        removeRepeatedLines(list);
        addTestLinePerPicture(list);
        makeImageRecords(list, RDT, JNUM);
        removeEmptyLines(list);
        keepRecordLines(list);
        // An empty log each round; purging it must also work with no rows.
        TextTable log;
        picture_log::purge(log, kDay1);
        picture_log::addRows(log, list, kDay1.date());
        picture_log::dropRepeatedPictures(log);
        picture_log::numberRows(log);
        numberRecords(list, log);

        // Whatever the mix, H stays first and "L||" is added last.
        ASSERT_EQ(list.front(), H);
        ASSERT_EQ(list.back(), "L||");
        // Every line between them is a P, O or R record; nothing else reaches the LIS.
        for (size_t i = 1; i + 1 < list.size(); ++i)
            ASSERT_TRUE(startsWith(list[i], "P|") || startsWith(list[i], "O|") ||
                        startsWith(list[i], "R|"))
                << list[i];
    }
}

} // namespace
} // namespace gelmira
