/*
 * Checks exportAntibodyScreens and its helpers on result files in Dest: which files produce an XML
 * document in Valorigen, the document's exact bytes and escaping, how template placeholders are
 * filled, and where the copy in Dest2 goes. It also checks what a failure leaves behind, the
 * template's encoding and the trimming of a file around its screen line. Each test makes a fresh
 * ExportRun with its own folders and the demo template, drops a result into Dest, runs one export
 * pass and reads Valorigen, Dest2 and Dest. A last test feeds random line mixes to the scan and
 * the trimming.
 */
#include "export/screen_export.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <QXmlStreamReader>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace gelmira {
namespace {

using test::readFile;
using test::testData;
using test::writeFile;
using test::writeLines;
using Lines = std::vector<std::string>;

// The demo result: H, P, O, an ABO block (lines 3 to 6), the positive screen
// block (lines 7 to 10) with the AHG Polyspecific card, and "L||".
Lines positiveScreen() {
    return readLines(testData("export/UP_screen_pos.tra"));
}

void replaceIn(std::string& line, const std::string& from, const std::string& to) {
    // Replaces the first occurrence only; an absent text fails the test, but ASSERT only leaves
    // this helper, so the caller goes on with the line unchanged.
    size_t pos = line.find(from);
    ASSERT_NE(pos, std::string::npos) << from << " in " << line;
    line.replace(pos, from.size(), to);
}

// Folders of one export run in a fresh temp dir, with the demo template.
struct ExportRun {
    test::TempDir dir;
    // dir is declared first, so it exists when these paths are built from it; the order is dest,
    // dest2, valorigen, template.
    ScreenExportFolders folders{dir / "Dest", dir / "Dest2", dir / "Valorigen", dir / "Base.txt"};

    ExportRun() {
        fs::create_directories(folders.dest);
        fs::create_directories(folders.dest2);
        fs::create_directories(folders.valorigen);
        fs::copy_file(testData("export/Base.txt"), folders.templateFile);
    }
    fs::path drop(const std::string& name, const Lines& lines) {
        writeLines(folders.dest / name, lines);
        return folders.dest / name;
    }
    fs::path document(const std::string& name) const { return folders.valorigen / name; }
};

// The attributes of every element of a document, by element name; fails the
// test when the document is not well-formed XML.
std::map<std::string, std::map<std::string, std::string>> parseXml(const std::string& bytes) {
    std::map<std::string, std::map<std::string, std::string>> elements;
    QXmlStreamReader xml(QByteArray(bytes.data(), qsizetype(bytes.size())));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            std::string name = xml.name().toString().toStdString();
            // Result elements are keyed with their Hole, as Result1, Result2 and Result3, so the
            // three do not overwrite one another; other repeated names keep the last one's
            // attributes.
            if (name == "Result")
                name += xml.attributes().value("Hole").toString().toStdString();
            for (const auto& a : xml.attributes())
                elements[name][a.name().toString().toStdString()] =
                    a.value().toString().toStdString();
        }
    }
    // Checked after the loop because atEnd also turns true when reading stops at an error.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << bytes;
    return elements;
}

TEST(ScreenExport, WhichFilesGiveADocument) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        bool document;
        const char* program;
    };
    // Indices follow positiveScreen: ABO block at entries 3 to 6, screen block at 7 to 10. So
    // erase drops the ABO block, rotate swaps the two blocks, and insert copies the ABO block
    // after the screen block. Each of the last five cases breaks one condition and gives no
    // document.
    const Case cases[] = {
        {"positive screen after another block", [](Lines&) {}, true, "08 AbScr Surg Poly"},
        {"positive screen alone", [](Lines& l) { l.erase(l.begin() + 3, l.begin() + 7); }, true,
         "08 AbScr Surg Poly"},
        {"another block after the screen",
         [](Lines& l) { std::rotate(l.begin() + 3, l.begin() + 7, l.begin() + 11); }, true,
         "08 AbScr Surg Poly"},
        {"blocks before and after the screen",
         [](Lines& l) { l.insert(l.begin() + 11, l.begin() + 3, l.begin() + 7); }, true,
         "08 AbScr Surg Poly"},
        {"another card keeps the IgG program",
         [](Lines& l) {
             // Changing the card on all three cell lines switches the program to the IgG one.
             for (int i : {8, 9, 10})
                 replaceIn(l[i], "AHG Polyspecific", "AHG IgG");
         },
         true, "08 AbScr Surg IgG"},
        {"QC sample", [](Lines& l) { replaceIn(l[2], "O|1|S26031201", "O|1|QC260312"); }, false,
         nullptr},
        {"negative screen", [](Lines& l) { replaceIn(l[7], "ABScr|POS", "ABScr|NEG"); }, false,
         nullptr},
        {"screen line is the last line", [](Lines& l) { l.resize(8); }, false, nullptr},
        {"first screening cell not next", [](Lines& l) { std::swap(l[8], l[9]); }, false, nullptr},
        {"no end record", [](Lines& l) { l.pop_back(); }, false, nullptr},
    };
    // In every case, document or not, the file leaves Dest and Dest2 holds its bytes unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun run;
        Lines lines = positiveScreen();
        c.change(lines);
        const fs::path file = run.drop("UP_1.tra", lines);
        const std::string original = readFile(file);

        // The summary lists one document for an exported file and none otherwise.
        ScreenExportSummary summary = exportAntibodyScreens(run.folders);

        EXPECT_EQ(fs::exists(run.document("UP_1.tra")), c.document);
        EXPECT_EQ(summary.documents.size(), c.document ? 1u : 0u);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(readFile(run.folders.dest2 / "UP_1.tra"), original);
        if (c.document) {
            EXPECT_EQ(parseXml(readFile(run.document("UP_1.tra")))["Test"]["Program"], c.program);
        }
    }
}

TEST(ScreenExport, DocumentCarriesTheValuesWithCrLf) {
    ExportRun run;
    run.drop("UP_1.tra", positiveScreen());
    exportAntibodyScreens(run.folders);
    // Compared byte for byte: every line, the last included, ends in CRLF, and each hole gets its
    // own Result line.
    EXPECT_EQ(readFile(run.document("UP_1.tra")),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
              "<AntibodyScreenImport>\r\n"
              "  <Patient PID=\"PAT2026-117\" FirstName=\"DURAND\" FamilyName=\"Claire\" "
              "BirthDate=\"19740521\">\r\n"
              "    <Sample SampleID=\"S26031201\" SampleType=\"CENTBLOOD\">\r\n"
              "      <Test Program=\"08 AbScr Surg Poly\" PanelLot=\"SG2611\" "
              "PanelExpirationDate=\"20270131\" Date=\"20260312\">\r\n"
              "        <Result Hole=\"1\" URValue=\"2\"/>\r\n"
              "        <Result Hole=\"2\" URValue=\"0\"/>\r\n"
              "        <Result Hole=\"3\" URValue=\"3\"/>\r\n"
              "      </Test>\r\n"
              "    </Sample>\r\n"
              "  </Patient>\r\n"
              "</AntibodyScreenImport>\r\n");
}

TEST(ScreenExport, NamesAndOddValuesStayWellFormed) {
    struct Case {
        const char* nameField;
        const char* first;
        const char* family;
    };
    // The name field is split at its first ^: the part before goes to FirstName and the rest,
    // further ^ included, to FamilyName; with no ^ both are empty.
    const Case cases[] = {
        {"O'Brien & <Sons>^Ann \"Nan\"", "O'Brien & <Sons>", "Ann \"Nan\""},
        {"DURAND^Claire^Marie", "DURAND", "Claire^Marie"},
        {"DURAND Claire", "", ""}, // no "^": both parts empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameField);
        ExportRun run;
        Lines lines = positiveScreen();
        replaceIn(lines[1], "DURAND^Claire", c.nameField);
        // A lot with & and < checks escaping in a second attribute; parseXml fails the test if the
        // result is not well-formed.
        replaceIn(lines[8], "SG2611", "SG&26<11");
        run.drop("UP_1.tra", lines);
        exportAntibodyScreens(run.folders);
        auto xml = parseXml(readFile(run.document("UP_1.tra")));
        EXPECT_EQ(xml["Patient"]["FirstName"], c.first);
        EXPECT_EQ(xml["Patient"]["FamilyName"], c.family);
        EXPECT_EQ(xml["Test"]["PanelLot"], "SG&26<11");
    }
}

TEST(ScreenExport, PlaceholdersIgnoreCaseAndRepeat) {
    ScreenValues v;
    v.patientId = "P1";
    v.sampleId = "S1";
    v.wells[0] = "4";
    v.reactions[0] = "-1";
    // Placeholders match in any case, and every occurrence on a filled line is replaced, written
    // with the casing the expected lines show. The first two entries and the entry after the two
    // empty ones keep their placeholders, while the entries in between are filled.
    const Lines filled = fillScreenTemplate(
        {"<Patient PID=\"Patient PID\"", "<patient pid=\"patient pid\"",
         "<PATIENT PID=\"PATIENT PID\" <Patient PID=\"Patient PID\"",
         "<sample sampleid=\"SAMPLEID\"", "<Test Program=\"08 AbScr Surg IgG\"",
         "<Result Hole=\"1\" urvalue=\"URValue\"/>", "", "", "<Patient PID=\"Patient PID\""},
        v);
    EXPECT_EQ(filled,
              (Lines{"<Patient PID=\"Patient PID\"", "<patient pid=\"patient pid\"",
                     "<Patient PID=\"P1\" <Patient PID=\"P1\"", "<Sample SampleID=\"S1\"",
                     "<Test Program=\"08 AbScr Surg IgG\"", "<Result Hole=\"4\" URValue=\"-1\"/>",
                     "", "", "<Patient PID=\"Patient PID\""}));
}

TEST(ScreenExport, AnotherFileOfTheNameInDest2StaysAndTheCopyGoesBesideIt) {
    // An earlier, different copy; an empty file left by a copy cut short; and
    // the same bytes already there (moved before a kill): counts as moved.
    struct Case {
        const char* what;
        std::string inDest2; // "=" stands for the file's own bytes
        const char* keptAs;
    };
    const Case cases[] = {
        {"a different earlier copy", "earlier copy", "UP_1_2.tra"},
        {"an empty file", "", "UP_1_2.tra"},
        {"the same bytes", "=", "UP_1.tra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRun run;
        const std::string original = joinLinesCrLf(positiveScreen());
        // = stands for the dropped file's own bytes, joined with CRLF to match what drop writes.
        const std::string earlier = c.inDest2 == "=" ? original : c.inDest2;
        writeFile(run.folders.dest2 / "UP_1.tra", earlier);
        // An earlier document in Valorigen is replaced, unlike the copy in Dest2.
        writeFile(run.document("UP_1.tra"), "earlier document");
        const fs::path file = run.drop("UP_1.tra", positiveScreen());

        exportAntibodyScreens(run.folders);

        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(readFile(run.folders.dest2 / "UP_1.tra"), earlier) << "never replaced";
        EXPECT_EQ(readFile(run.folders.dest2 / c.keptAs), original);
        // Two files remain in Dest2 unless the same bytes were already there.
        EXPECT_EQ(listFiles(run.folders.dest2, "*").size(), c.inDest2 == "=" ? 1u : 2u);
        EXPECT_NE(readFile(run.document("UP_1.tra")).find("PAT2026-117"), std::string::npos);
    }
}

TEST(ScreenExport, FailuresKeepTheFileInDest) {
    struct Case {
        const char* name;
        std::function<void(ExportRun&)> breakIt;
        const char* named; // the message names this
    };
    const Case cases[] = {
        {"template missing", [](ExportRun& r) { fs::remove(r.folders.templateFile); }, "Base.txt"},
        {"document folder missing", [](ExportRun& r) { fs::remove(r.folders.valorigen); },
         "Valorigen"},
        {"copy folder cannot be made",
         [](ExportRun& r) {
             // A plain file takes the folder's path, so Dest2 cannot be created.
             fs::remove(r.folders.dest2);
             writeFile(r.folders.dest2, "a file where the folder should be");
         },
         "Dest2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun run;
        const fs::path file = run.drop("UP_1.tra", positiveScreen());
        // Each case breaks one piece after the drop; the pass throws a GelmiraError whose text
        // names that piece, and the result stays in Dest.
        c.breakIt(run);
        try {
            exportAntibodyScreens(run.folders);
            ADD_FAILURE() << "no error";
        } catch (const GelmiraError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::exists(file));
    }
}

TEST(ScreenExport, UnreadableResultFileEndsThePassAndStays) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file that cannot be opened";
#else
    ExportRun run;
    // A socket is listed like a file but cannot be opened, even by root.
    const fs::path unreadable = run.folders.dest / "UP_0.tra";
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size; a longer temp path could not be bound, so the test stops instead.
    ASSERT_LT(unreadable.string().size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, unreadable.c_str());
    // bind creates the socket entry in Dest under a .tra name.
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // A valid result dropped beside it; finding it still in Dest afterwards shows the pass stopped
    // at the socket.
    const fs::path later = run.drop("UP_1.tra", positiveScreen());
    try {
        exportAntibodyScreens(run.folders);
        ADD_FAILURE() << "no error";
    } catch (const GelmiraError& e) {
        EXPECT_NE(std::string(e.what()).find("UP_0.tra"), std::string::npos) << e.what();
    }
    ::close(socketFd);
    // The socket entry is left where it was, neither moved nor deleted.
    EXPECT_TRUE(fs::is_socket(unreadable));
    EXPECT_TRUE(fs::exists(later));
#endif
}

TEST(ScreenExport, UnicodeTemplateIsWrittenBackInItsEncoding) {
    ExportRun run;
    // The template saved as UTF-8 with a byte-order mark; the result file's
    // name is 8-bit (Windows-1252).
    writeFile(run.folders.templateFile, "\xEF\xBB\xBFl1\r\nl2\r\n<Patient PID=\"Patient PID\" "
                                        "FirstName=\"FirstName\"\r\n");
    Lines lines = positiveScreen();
    replaceIn(lines[1], "DURAND^Claire", "H\xC9LOU^Zo\xE9");
    run.drop("UP_1.tra", lines);
    exportAntibodyScreens(run.folders);
    EXPECT_EQ(
        readFile(run.document("UP_1.tra")),
        "\xEF\xBB\xBFl1\r\nl2\r\n<Patient PID=\"PAT2026-117\" FirstName=\"H\xC3\x89LOU\"\r\n");
}

TEST(ScreenExport, TrimKeepsHeaderScreenBlockAndEnd) {
    const Lines lines{"H|",  "P|",  "O|",  "R|a", "M|a", "R|ABScr|POS", "M|1",
                      "M|2", "M|3", "R|b", "M|b", "L||", "x",           "L||"};
    // With the screen line at index 5, the three header lines, the screen line with the three M
    // lines after it and both L|| lines are kept, while the R|a block, the R|b block and x are
    // dropped: 14 lines in, 9 out.
    EXPECT_EQ(trimAroundScreenLine(lines, 5),
              (Lines{"H|", "P|", "O|", "R|ABScr|POS", "M|1", "M|2", "M|3", "L||", "L||"}));
}

} // namespace
} // namespace gelmira

namespace gelmira {
namespace {

// Lines of result files in any order and number, the screen line anywhere:
// the scan and the trimming never fail.
TEST(ScreenExport, AnyMixOfRecordsIsScannedSafely) {
    const Lines pieces{"H|\\^&",
                       "P|1|ID||x|A^B||19700101",
                       "O|1|S1",
                       "O|1|QC1",
                       "R|1|ABScr|POS",
                       "R|1|ABScr|NEG",
                       "R|2|ABO|A",
                       "M|1|0.8-Surg1|C^1|L^2^3|4",
                       "M|2|0.8-Surg2|C^2",
                       "M|3|0.8-Surg3|C^3",
                       "L||",
                       ""};
    // A fixed seed gives the same 5000 mixes on every run, so a failure can be repeated.
    std::mt19937 random(61);
    for (int round = 0; round < 5000; ++round) {
        Lines lines;
        // Lengths run from 0 to 15 lines, empty included, and trimming is tried at every index.
        const size_t length = random() % 16;
        for (size_t i = 0; i < length; ++i)
            lines.push_back(pieces[random() % pieces.size()]);
        // No result is checked: the test passes as long as nothing crashes or throws.
        findPositiveScreen(lines);
        for (size_t s = 0; s < lines.size(); ++s)
            trimAroundScreenLine(lines, s);
    }
}

} // namespace
} // namespace gelmira
