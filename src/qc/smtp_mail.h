#pragma once

#include "qc/email_settings.h"

#include <filesystem>
#include <optional>
#include <string>

namespace gelmira {

inline constexpr const char* kQcAlertMailBody = "Vision QC Failed!!! ";
inline constexpr const char* kExpiredLotMailBody = "QC Report for Expired Lot";

// Time limits of one send, so an unreachable or silent server never holds the
// station long.
struct SmtpTimeouts {
    long connectSeconds = 10;
    long totalSeconds = 30;
};

// Sends one new message (no authentication, no encryption) to the server of the
// settings: sender, comma-separated recipients, subject, the given body and,
// when `attachment` names an existing file, that file attached.
// Returns the message for the operator when it failed: "Cannot send E-Mail: "
// and the reason when connecting or sending failed, "Error in the function
// SendEmail: " and the reason for anything else (a port that is not a number).
std::optional<std::string> sendEmail(const EmailSettings& settings, const std::string& body,
                                     const std::filesystem::path& attachment = {},
                                     const SmtpTimeouts& timeouts = {});

// The QC failure alert.
std::optional<std::string> sendQcAlertMail(const EmailSettings& settings);

// The expired-lot report, with the lot's PDF attached when it exists.
std::optional<std::string> sendExpiredLotMail(const EmailSettings& settings,
                                              const std::filesystem::path& lotReport);

} // namespace gelmira
