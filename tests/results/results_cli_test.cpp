// gelmira-cli rebuild and interpret, and a tick handing a file to the walk.
#include "platform/files.h"
#include "platform/xls.h"
#include "result_fixture.h"
#include "support/test_support.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace gelmira::test;

struct Home {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path source = dir / "source";

    explicit Home(const std::string& extra = "") {
        for (const char* folder : {"home", "source", "photos", "images", "qc"})
            fs::create_directories(dir / folder);
        writeFile(home / "config.ini", "[Main]\r\nSource=" + source.string() +
                                           "\r\nImages_Source=" + (dir / "photos").string() +
                                           "\r\nImageDest=" + (dir / "images").string() +
                                           "\r\nQCDest=" + (dir / "qc").string() + "\r\n" + extra);
        writeXls(home / "QC_Target.xls", TextTable{});
    }

    int cli(const QStringList& arguments, std::string* out = nullptr,
            std::string* errors = nullptr) {
        QProcess process;
        process.start(GELMIRA_CLI,
                      QStringList{"--home", QString::fromStdString(home.string())} + arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        if (out)
            *out = process.readAllStandardOutput().toStdString();
        if (errors)
            *errors = process.readAllStandardError().toStdString();
        return process.exitCode();
    }
};

QString path(const fs::path& file) {
    return QString::fromStdString(file.string());
}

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

TEST(ResultsCli, InterpretJsonPrintsTheResultAtEveryComposition) {
    Home h;
    const auto file = h.source / "UP1.tra";
    writeLines(file, twoCassettes());
    std::string out, errors;
    ASSERT_EQ(h.cli({"interpret", path(file), "--json"}, &out, &errors), 0) << errors;
    EXPECT_FALSE(fs::exists(file)) << "consumed as in the intake";

    const auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    const QJsonObject first = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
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

    EXPECT_EQ(first.value("NP").toString(), QString::fromUtf8("M\xC3\xBCLLER"));
    EXPECT_EQ(first.value("KID").toString(), "KA");
    EXPECT_EQ(first.value("K7Type").toString(), "CD");
    EXPECT_EQ(first.value("prevk7type").toString(), "AB");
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
    std::string errors;
    EXPECT_EQ(h.cli({"interpret", path(file)}, nullptr, &errors), 3);
    EXPECT_NE(errors.find("corrupt file"), std::string::npos) << errors;
    ASSERT_TRUE(fs::exists(file)) << "left where it is";
    EXPECT_EQ(splitLines(readFile(file)).back(), "L||") << "in its rebuilt form";
}

TEST(ResultsCli, InterpretStopsOnABadGradeAndLeavesTheFile) {
    Home h;
    const auto file = h.source / "UP3.tra";
    writeLines(file, {hLine(), pLine(), oLine(), rLine(), mLine({.grade = "4o^^0^"}), lLine()});
    std::string out, errors;
    EXPECT_EQ(h.cli({"interpret", path(file), "--json"}, &out, &errors), 2);
    EXPECT_NE(errors.find("UP3.tra"), std::string::npos) << errors;
    EXPECT_NE(errors.find("'4o'"), std::string::npos) << errors;
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_TRUE(fs::exists(file));
}

TEST(ResultsCli, InterpretRemovesAFileWithoutResultRecords) {
    Home h;
    const auto file = h.source / "UP6.tra";
    writeLines(file, {hLine(), pLine(), oLine(), lLine()});
    std::string out, errors;
    EXPECT_EQ(h.cli({"interpret", path(file), "--json"}, &out, &errors), 0);
    EXPECT_NE(errors.find("UP6.tra: no result record"), std::string::npos) << errors;
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_FALSE(fs::exists(file));
}

TEST(ResultsCli, RebuildRewritesInPlace) {
    Home h;
    const auto file = h.source / "UP4.tra";
    writeLines(file, twoCassettes());
    EXPECT_EQ(h.cli({"rebuild", path(file)}), 0);
    const auto lines = splitLines(readFile(file));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4].substr(0, 13), "M|1|0.8-Surg1");
    EXPECT_EQ(lines[7], "L||");
    EXPECT_EQ(h.cli({"rebuild"}), 2) << "usage";
    EXPECT_EQ(h.cli({"rebuild", path(h.source / "missing.tra")}), 2);
}

TEST(ResultsCli, ATickInterpretsAnAcceptedFile) {
    Home h("color_log=YES\r\n");
    const auto file = h.source / "UP5.tra";
    writeLines(file, twoCassettes());
    // The intake waits for a result's photographs: here they are.
    for (const char* photograph : {"IMG001AB.jpg", "IMG002CD.jpg"}) {
        QImage picture(1632, 2818, QImage::Format_RGB32);
        picture.fill(Qt::white);
        ASSERT_TRUE(picture.save(QString::fromStdString((h.dir / "photos" / photograph).string())));
    }
    std::string errors;
    ASSERT_EQ(h.cli({"tick"}, nullptr, &errors), 0) << errors;
    EXPECT_FALSE(fs::exists(file));
    const auto log = readLines(h.home / "log" / "color_log.txt");
    ASSERT_FALSE(log.empty());
    // KB, a single well after KA, latches no date of its own
    EXPECT_EQ(log.back(), "line: 1677|K7: KB|Test: ABScr|RDT |ABNORMALtemp: 0|Orange_Flag: "
                          "0|ABNORMAL: 0|UP5.tra");
}

} // namespace
} // namespace gelmira
