/*
 * Reads the six e-mail settings from a text file, taking the text before the '#' on each line as
 * that line's value.
 */
#include "qc/email_settings.h"

#include "platform/files.h"
#include "platform/text.h"

#include <array>

namespace gelmira {

std::string emailSettingValue(const std::string& line) {
    const auto hash = line.find('#');
    if (hash == std::string::npos)
        return {};
    return trim(std::string_view(line).substr(0, hash));
}

EmailSettings readEmailSettings(const std::filesystem::path& file) {
    EmailSettings settings;
    if (!fileExists(file))
        return settings;
    const std::vector<std::string> lines = readLines(file);
    const std::array<std::string*, 6> values{&settings.smtphost, &settings.emailport,
                                             &settings.mailfrom, &settings.mailto,
                                             &settings.mailsubj, &settings.mailbody};
    // The i-th line fills the i-th field in the pointer array. Lines after the sixth are ignored,
    // and fields beyond the file's last line keep their empty defaults.
    for (size_t i = 0; i < values.size() && i < lines.size(); ++i)
        *values[i] = emailSettingValue(lines[i]);
    return settings;
}

} // namespace gelmira
