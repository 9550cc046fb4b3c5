#include "app/accounts.h"

#include "app/settings_reader.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

#include <INIReader.h>
#include <algorithm>
#include <system_error>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

// More accounts than this cannot be meant; a runaway usercount must not
// exhaust memory at start-up.
constexpr int kMaxAccounts = 10000;

std::string value(const INIReader& ini, const std::string& key) {
    return iniValue(ini.Get("Main", key, ""));
}

} // namespace

FileStamp fileStamp(const fs::path& file) {
    FileStamp stamp;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return stamp;
    stamp.exists = true;
    stamp.written = fs::last_write_time(file, ec);
    stamp.size = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
    return stamp;
}

Accounts readAccounts(const fs::path& usersIni) {
    Accounts accounts;
    accounts.stamp = fileStamp(usersIni);
    if (!accounts.stamp.exists)
        return accounts;
    // A users.ini that is there but cannot be read is not the same as no
    // accounts: the operator must hear about it.
    std::error_code ec;
    if (fs::is_directory(usersIni, ec))
        throw GelmiraError("Cannot read file " + usersIni.string() + ": it is a folder");
    readFileBytes(usersIni);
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
