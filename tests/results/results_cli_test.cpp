// gelmira-cli rebuild and interpret, and a tick handing a file to the walk.
#include "fixtures/cassette_photo.h"
#include "platform/files.h"
#include "platform/xls.h"
#include "result_fixture.h"
#include "support/home_folder.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace gelmira::test;

// A program folder whose config.ini names the picture folders, then `extra`.
struct Home : HomeFolder {
    explicit Home(const std::string& extra = "") { config(pictureFolders() + extra); }
};

// Converts a path for use as a CLI argument.
QString path(const fs::path& file) {
    return QString::fromStdString(file.string());
}

// Cassette KA holds wells 2 and 1, out of order, and KB holds one well. The surname carries a
// UTF-8 'ü'. The request "PANEL COOMBS" makes the well names get rewritten to "Coombs-...".
std::vector<std::string> twoCassettes() {
    return {hLine(),
            pLine("M\xC3\xBCLLER Anna"),
            oLine("S77", "PANEL COOMBS^x"),
            rLine(1, "ABScr"),
            mLine({.name = "0.8-Surg2", .well = "2", .cassette = "KA", .image = "IMG001AB.jpg"}),
            mLine({.name = "0.8-Surg1", .well = "1", .cassette = "KA", .image = "IMG001AB.jpg"}),
            mLine({.name = "Ctrl", .well = "1", .cassette = "KB", .image = "IMG002CD.jpg"}),
            lLine()};
}

// With --json, interpret prints one JSON object per line, here one for KA and one for KB.
TEST(ResultsCli, InterpretJsonPrintsTheResultAtEveryComposition) {
    Home h;
    const auto file = h.source / "UP1.tra";
    writeLines(file, twoCassettes());
    const CliResult r = h.cli({"interpret", path(file), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(file)) << "consumed as in the intake";

    const auto lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const QJsonObject first = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    // These keys must be strings, the flags must be booleans, and each per-well array must have
    // six slots.
    for (const char* name :
         {"IID",         "PID",      "NP",      "PP",        "BD",     "SX",      "OID",
          "OREQ",        "QCTube",   "QCLot",   "QCperdate", "test",   "RDTtemp", "Field7temp",
          "Field11temp", "jnum",     "KID",     "KLot",      "KImage", "K7Type",  "prevk7type",
          "K7num",       "seqPuits", "WellNum", "RDT",       "field7", "field11"})
        EXPECT_TRUE(first.value(name).isString()) << name;
    for (const char* name : {"ABNORMAL", "Abnormaltemp", "Orange_Flag"})
        EXPECT_TRUE(first.value(name).isBool()) << name;
    for (const char* name : {"NomTest", "ResTest", "ComTest", "ValTest", "Cell", "Cellot",
                             "ColorTest", "WidthTest", "WidthRes", "WidthCom"})
        EXPECT_EQ(first.value(name).toArray().size(), 6) << name;
    EXPECT_TRUE(first.value("pictures").isArray());

    // The UTF-8 bytes of the name arrive as one character in the JSON string.
    EXPECT_EQ(first.value("NP").toString(), QString::fromUtf8("M\xC3\xBCLLER"));
    EXPECT_EQ(first.value("KID").toString(), "KA");
    EXPECT_EQ(first.value("K7Type").toString(), "CD");
    EXPECT_EQ(first.value("prevk7type").toString(), "AB");
    // Surg1 comes first because the rebuild sorts wells by number before names are rewritten under
    // PANEL COOMBS.
    EXPECT_EQ(first.value("NomTest").toArray().at(0).toString(), "Coombs-Surg1");
    EXPECT_EQ(first.value("NomTest").toArray().at(1).toString(), "Coombs-Surg2");
    const QJsonObject second =
        QJsonDocument::fromJson(QByteArray::fromStdString(lines[1])).object();
    EXPECT_EQ(second.value("KID").toString(), "KB");
    EXPECT_EQ(second.value("NomTest").toArray().at(0).toString(), "Coombs-Ctrl");
}

TEST(ResultsCli, InterpretRejectsAFileThatFailsTheRecordCheck) {
    Home h;
    const auto file = h.source / "UP2.tra";
    auto lines = twoCassettes();
    lines[1].pop_back(); // a P line with 33 "|"
    writeLines(file, lines);
    const CliResult r = h.cli({"interpret", path(file)});
    // Exit code 3 marks a corrupt file. The file is rebuilt before the check, so it stays in place
    // in its rebuilt form.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("corrupt file"), std::string::npos) << r.err;
    ASSERT_TRUE(fs::exists(file)) << "left where it is";
    EXPECT_EQ(splitLines(readFile(file)).back(), "L||") << "in its rebuilt form";
}

TEST(ResultsCli, InterpretStopsOnABadGradeAndLeavesTheFile) {
    Home h;
    const auto file = h.source / "UP3.tra";
    // The grade "4o" has a letter o where a digit belongs, so the grade cannot be converted.
    writeLines(file, {hLine(), pLine(), oLine(), rLine(), mLine({.grade = "4o^^0^"}), lLine()});
    const CliResult r = h.cli({"interpret", path(file), "--json"});
    // Exit code 2 with the file name and the quoted bad code on stderr. No JSON is printed and the
    // file is kept.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("UP3.tra"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'4o'"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(fs::exists(file));
}

TEST(ResultsCli, InterpretRemovesAFileWithoutResultRecords) {
    Home h;
    const auto file = h.source / "UP6.tra";
    writeLines(file, {hLine(), pLine(), oLine(), lLine()});
    const CliResult r = h.cli({"interpret", path(file), "--json"});
    // A file with no R record is reported on stderr and deleted, and the exit code is still 0.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("UP6.tra: no result record"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(fs::exists(file));
}

TEST(ResultsCli, RebuildRewritesInPlace) {
    Home h;
    const auto file = h.source / "UP4.tra";
    writeLines(file, twoCassettes());
    EXPECT_EQ(h.cli({"rebuild", path(file)}).exitCode, 0);
    const auto lines = splitLines(readFile(file));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4].substr(0, 13), "M|1|0.8-Surg1");
    EXPECT_EQ(lines[7], "L||");
    // A missing path and a file that does not exist both give exit code 2.
    EXPECT_EQ(h.cli({"rebuild"}).exitCode, 2) << "usage";
    EXPECT_EQ(h.cli({"rebuild", path(h.source / "missing.tra")}).exitCode, 2);
}

TEST(ResultsCli, ATickInterpretsAnAcceptedFile) {
    // color_log=YES makes the tick write log/color_log.txt.
    Home h("color_log=YES\r\n");
    const auto file = h.source / "UP5.tra";
    writeLines(file, twoCassettes());
    // The intake waits for a result's photographs: here they are.
    for (const char* photograph : {"IMG001AB.jpg", "IMG002CD.jpg"})
        fixtures::writePhoto(h.dir / "photos" / photograph, fixtures::plainPhoto(1632, 2818));
    // tick finds UP5.tra in the source folder, interprets it and removes it.
    const CliResult r = h.cli({"tick"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(file));
    const auto log = readLines(h.home / "log" / "color_log.txt");
    ASSERT_FALSE(log.empty());
    // KB, a single well after KA, latches no date of its own
    EXPECT_EQ(log.back(), "line: 1677|K7: KB|Test: ABScr|RDT |ABNORMALtemp: 0|Orange_Flag: "
                          "0|ABNORMAL: 0|UP5.tra");
}

} // namespace
} // namespace gelmira
