#pragma once

#include <filesystem>
#include <string>

namespace gelmira {

// The e-mail settings of "email.txt": six lines, each one value followed by an
// optional "#" comment.
struct EmailSettings {
    std::string smtphost;  // line 1: SMTP server host
    std::string emailport; // line 2: SMTP port, decimal (converted when sending)
    std::string mailfrom;  // line 3: sender address
    std::string mailto;    // line 4: recipient addresses, comma-separated
    std::string mailsubj;  // line 5: subject of every e-mail
    std::string mailbody;  // line 6: kept, but the e-mails use their own fixed bodies

    bool operator==(const EmailSettings&) const = default;
};

// The value of one line of email.txt: the text before the first "#", without
// surrounding blanks. A line without "#" has no value (it gives "").
std::string emailSettingValue(const std::string& line);

// Reads the six values of the file in order; missing lines give empty values.
// A missing file gives empty settings (no e-mail is sent without the file).
// Throws GelmiraError when the file exists but cannot be read.
EmailSettings readEmailSettings(const std::filesystem::path& file);

} // namespace gelmira
