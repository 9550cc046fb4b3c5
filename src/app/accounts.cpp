#include "app/accounts.h"

#include "app/settings_reader.h"
#include "platform/errors.h"
#include "platform/text.h"

#include <INIReader.h>
#include <algorithm>

namespace gelmira {

namespace {

// More accounts than this cannot be meant; a runaway usercount must not
// exhaust memory at start-up.
constexpr int kMaxAccounts = 10000;

std::string value(const INIReader& ini, const std::string& key) {
    return iniValue(ini.Get("Main", key, ""));
}

} // namespace

Accounts readAccounts(const std::filesystem::path& usersIni) {
    Accounts accounts;
    std::error_code ec;
    if (!std::filesystem::exists(usersIni, ec))
        return accounts;
    const std::string text = iniFileText(usersIni);
    INIReader ini(text.data(), text.size());
    std::string written = ini.HasValue("Main", "usercount") ? value(ini, "usercount") : "0";
    int count = 0;
    try {
        count = toInt(written);
    } catch (const ConversionError& e) {
        throw ConversionError(std::string(e.what()) + " (users.ini, key usercount)");
    }
    count = std::clamp(count, 0, kMaxAccounts);
    for (int i = 0; i < count; ++i) {
        accounts.users.push_back(value(ini, "user" + std::to_string(i)));
        accounts.pw.push_back(value(ini, "pw" + std::to_string(i)));
    }
    return accounts;
}

} // namespace gelmira
