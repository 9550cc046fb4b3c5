/*
 * Checks the platform text and file helpers: decoding that falls back from UTF-8 to Windows-1252,
 * strict whole-number parsing, line splitting over mixed endings, mapping of Windows-style paths
 * to host paths, names made safe to use as a single file, atomic writes, and case-insensitive
 * listing and lookup. The disk tests each work in their own test::TempDir.
 */
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

// Text that is valid UTF-8 is read as UTF-8, and anything else is read byte by byte as
// Windows-1252. Encoding back turns characters that code page lacks into '?', as the CJK character
// shows.
TEST(DecodeText, Utf8WhenValidElseWindows1252) {
    EXPECT_EQ(decodeText("Ren\xC3\xA9"), QString::fromUtf8("René"));
    EXPECT_EQ(decodeText("Ren\xE9"), QString::fromUtf8("René"));
    EXPECT_EQ(decodeText("\x80 \x9C"), QString::fromUtf8("€ œ"));
    EXPECT_EQ(encodeWindows1252(QString::fromUtf8("René € 漢")), "Ren\xE9 \x80 ?");
}

TEST(ToInt, AcceptsWholeNumbersOnly) {
    EXPECT_EQ(toInt("30"), 30);
    EXPECT_EQ(toInt(" -3 "), -3);
    // A number too large for an int is refused like malformed text. Blanks around a number are
    // accepted, as " -3 " shows.
    for (const char* bad : {"", "1.5", "abc", "3a", "99999999999"})
        EXPECT_THROW(toInt(bad), ConversionError) << bad;
}

// CRLF, LF and a lone CR each end a line, so "c\r\rd" gives "c", an empty line, then "d".
TEST(SplitLines, AcceptsEveryLineEndingAndDropsBom) {
    std::vector<std::string> expected{"a", "b", "c", "", "d"};
    EXPECT_EQ(splitLines("\xEF\xBB\xBF"
                         "a\r\nb\nc\r\rd"),
              expected);
}

TEST(Paths, BackslashesUncRootAndSafeNames) {
    // A drive path keeps its letter and only its separators change. A UNC path is placed under the
    // given root, and a backslash-led name is joined under home, not taken as absolute.
    EXPECT_EQ(hostPath("C:\\data\\img", "/mnt"), fs::path("C:/data/img"));
    EXPECT_EQ(hostPath("\\\\PC12\\Alertes\\Message.txt", "/mnt"),
              fs::path("/mnt/PC12/Alertes/Message.txt"));
    EXPECT_EQ(underHome("/opt/g", "\\Dest"), fs::path("/opt/g/Dest"));
}

// Names built from result-file data always name one whole file in their folder.
TEST(Paths, SafeFileNames) {
    const struct {
        std::string name, safe;
    } cases[] = {
        {"../a/b\\c", "__a_b_c"},
        {std::string("S1\0x_1.UPL", 10), "S1_x_1.UPL"},
        {"S\t1\r\n\x1b\x7f.JPG", "S_1____.JPG"},
        {".", "_"},
        {"Dupr\xe9 \xc3\xa9.JPG", "Dupr\xe9 \xc3\xa9.JPG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safeFileName(c.name), c.safe);
        // For these cases a name counts as pointing elsewhere exactly when making it safe would
        // change it.
        EXPECT_EQ(namesAnotherFolder(c.name), c.name != c.safe) << c.name;
    }
}

TEST(Files, AtomicWriteReplacesAndListingIgnoresCase) {
    test::TempDir dir;
    writeFileAtomically(dir / "a.TRA", "one");
    writeFileAtomically(dir / "a.TRA", "two");
    test::writeFile(dir / "b.tra", "x");
    test::writeFile(dir / "c.txt", "x");
    test::writeFile(dir / "b.tra.bak", "x");
    fs::create_directory(dir / "d.tra");
    EXPECT_EQ(test::readFile(dir / "a.TRA"), "two");
    auto files = listFiles(dir.path(), "*.tra");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "a.TRA");
    EXPECT_EQ(files[1].filename(), "b.tra");
    // Directories are never listed, and patterns ignore case. "*.tra" skips b.tra.bak and d.tra
    // and returns the files sorted; "?.t*" matches a.TRA, b.tra, c.txt and b.tra.bak.
    EXPECT_EQ(listFiles(dir.path(), "?.t*").size(), 4u);

    // A name that is no UTF-8 (a Windows share's 8-bit name) is listed as it is
    // on disk, so the file can be opened.
    test::TempDir eight;
    test::writeFile(eight / "UP\xE9.tra", "x");
    files = listFiles(eight.path(), "*.TRA");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], eight / "UP\xE9.tra");
    EXPECT_TRUE(fileExists(files[0]));
    // An atomic write into a folder that does not exist throws instead of writing.
    EXPECT_THROW(writeFileAtomically(dir / "missing" / "x", "y"), GelmiraError);
}

TEST(Files, FindsAFileWithoutRegardToCase) {
    test::TempDir dir;
    test::writeFile(dir / "k0001.jpg", "x");
    fs::create_directories(dir / "SUB");
    EXPECT_EQ(findFileIgnoringCase(dir.path(), "K0001.JPG"), dir / "k0001.jpg");
    EXPECT_EQ(findFileIgnoringCase(dir.path(), "k0001.jpg"), dir / "k0001.jpg");
    // A directory whose name matches gives an empty path, just as a missing file or a missing
    // folder does.
    EXPECT_EQ(findFileIgnoringCase(dir.path(), "sub"), fs::path());
    EXPECT_EQ(findFileIgnoringCase(dir.path(), "k0002.jpg"), fs::path());
    EXPECT_EQ(findFileIgnoringCase(dir / "missing", "k0001.jpg"), fs::path());
}

} // namespace
} // namespace gelmira
