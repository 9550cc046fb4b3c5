/*
 * Checks how the e-mail settings file is read. emailSettingValue keeps the text before the first
 * "#", trimmed of trailing spaces, and a line with no "#" gives no value. readEmailSettings takes
 * the first six lines in order, and leaves fields empty when the file is short or absent.
 */
#include "qc/email_settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

TEST(EmailSettingValue, TextBeforeTheFirstHash) {
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {"smtp.lab.local#mail server", "smtp.lab.local"},
        {"smtp.lab.local  # mail server", "smtp.lab.local"},
        {"25", ""}, // no "#": no value
        {"", ""},
        {"#only a comment", ""},
        {"a@lab.local,b@lab.local#two#hashes", "a@lab.local,b@lab.local"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(emailSettingValue(c.line), c.value) << c.line;
}

TEST(ReadEmailSettings, SixLinesInOrder) {
    test::TempDir dir;
    // The seventh line shows that anything after the six settings lines is ignored.
    test::writeLines(dir / "email.txt", {"127.0.0.1#host", "2525#port", "gelmira@lab.local#from",
                                         "qc@lab.local,boss@lab.local#to", "QC alert#subject",
                                         "ignored body#body", "seventh line#ignored"});
    EmailSettings expected{"127.0.0.1",         "2525",
                           "gelmira@lab.local", "qc@lab.local,boss@lab.local",
                           "QC alert",          "ignored body"};
    EXPECT_EQ(readEmailSettings(dir / "email.txt"), expected);
}

TEST(ReadEmailSettings, ShortOrMissingFileGivesEmptyValues) {
    test::TempDir dir;
    // The second line "25" has no "#", so the port stays empty, as do the fields for the lines
    // that are not there.
    test::writeFile(dir / "email.txt", "mail.lab.local#host\n25");
    EmailSettings shortFile = readEmailSettings(dir / "email.txt");
    EXPECT_EQ(shortFile.smtphost, "mail.lab.local");
    EXPECT_EQ(shortFile.emailport, "");
    EXPECT_EQ(shortFile.mailto, "");
    // An absent file gives a default-constructed EmailSettings rather than an error.
    EXPECT_EQ(readEmailSettings(dir / "missing.txt"), EmailSettings{});
}

} // namespace
} // namespace gelmira
