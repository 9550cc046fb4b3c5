#include "app/operator_login.h"

#include "app/accounts.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/text.h"

#include <optional>
#include <sodium.h>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kArgon2idPrefix = "$argon2id$";

void initSodium() {
    if (sodium_init() < 0)
        throw GelmiraError("The password library cannot start");
}

void tellUser(const StationState& state) {
    if (state.observer)
        state.observer->userChanged(state.user);
}

// One line of an INI file, split the way the INI reader splits it.
struct IniLine {
    bool isSection = false;
    std::string section; // lower case, for section lines
    std::string key;     // lower case; empty for comments and blanks
};

IniLine parseIniLine(const std::string& raw) {
    IniLine line;
    const std::string text = trim(raw);
    if (text.empty() || text[0] == ';' || text[0] == '#')
        return line;
    if (text[0] == '[') {
        const size_t end = text.find(']');
        if (end != std::string::npos) {
            line.isSection = true;
            line.section = toLowerAscii(trim(text.substr(1, end - 1)));
        }
        return line;
    }
    const size_t separator = text.find_first_of("=:");
    if (separator != std::string::npos)
        line.key = toLowerAscii(trim(text.substr(0, separator)));
    return line;
}

// users.ini as lines, with the [Main] keys found by the reader's rules: a key
// given twice is read from its first line.
class UsersFile {
public:
    explicit UsersFile(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    std::optional<size_t> firstLineOf(const std::string& key) const {
        std::string section;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const IniLine line = parseIniLine(lines_[i]);
            if (line.isSection)
                section = line.section;
            else if (section == "main" && line.key == key)
                return i;
        }
        return std::nullopt;
    }

    // Sets the key's value on its first line, or adds the key after line
    // `after` (or at the end of the first [Main] section, made when missing).
    void set(const std::string& key, const std::string& value,
             std::optional<size_t> after = std::nullopt) {
        const std::string text = key + "=" + value;
        if (auto at = firstLineOf(key)) {
            lines_[*at] = text;
            return;
        }
        if (after) {
            lines_.insert(lines_.begin() + long(*after) + 1, text);
            return;
        }
        lines_.insert(lines_.begin() + long(endOfMain()), text);
    }

    std::string text() const { return joinLinesCrLf(lines_); }

private:
    // The line after the last setting of the first [Main] section; the
    // section is added at the end when the file has none.
    size_t endOfMain() {
        std::optional<size_t> start;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const IniLine line = parseIniLine(lines_[i]);
            if (!line.isSection)
                continue;
            if (start)
                return lastSettingBefore(i, *start);
            if (line.section == "main")
                start = i;
        }
        if (start)
            return lastSettingBefore(lines_.size(), *start);
        lines_.push_back("[Main]");
        return lines_.size();
    }

    size_t lastSettingBefore(size_t end, size_t sectionLine) const {
        size_t last = sectionLine;
        for (size_t i = sectionLine + 1; i < end; ++i)
            if (!parseIniLine(lines_[i]).key.empty())
                last = i;
        return last + 1;
    }

    std::vector<std::string> lines_;
};

} // namespace

bool passwordMatches(const std::string& stored, const std::string& typed) {
    initSodium();
    if (startsWith(stored, kArgon2idPrefix))
        return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
    // Digests of equal length compared in constant time: neither the position
    // of the first difference nor the stored length shows in the timing.
    unsigned char a[crypto_generichash_BYTES];
    unsigned char b[crypto_generichash_BYTES];
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(stored.data()),
                       stored.size(), nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(typed.data()),
                       typed.size(), nullptr, 0);
    return sodium_memcmp(a, b, sizeof a) == 0;
}

std::string hashPassword(const std::string& password) {
    initSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw GelmiraError("Not enough memory to hash the password");
    return hash;
}

std::string confirmLogin(StationState& state, const std::string& login,
                         const std::string& password) {
    const fs::path usersIni = state.settings.homeFile("users.ini");
    if (fileStamp(usersIni) != state.accounts.stamp)
        state.accounts = readAccounts(usersIni);

    state.user.clear();
    const Accounts& accounts = state.accounts;
    // Every account is compared, so the last match wins. A hash is only
    // verified for an account of the typed name: each verification is meant
    // to be slow.
    for (int i = 0; i < accounts.nbuser(); ++i)
        if (decodeTextToUtf8(accounts.users[size_t(i)]) == login &&
            passwordMatches(decodeTextToUtf8(accounts.pw[size_t(i)]), password))
            state.user = accounts.users[size_t(i)];
    if (state.user.empty())
        state.user = kUnknownOperator;
    tellUser(state);
    logLine(state.settings.homeFile("log/log.txt"),
            timeStampNow() + " Login Utilisateur: " + state.user);
    return state.user;
}

void logoff(StationState& state) {
    logLine(state.settings.homeFile("debug.txt"),
            timeStampNow() + " Logoff Utilisateur: " + state.user);
    state.user.clear();
    tellUser(state);
}

void storePassword(const fs::path& usersIni, const std::string& name, const std::string& password) {
    const Accounts accounts = readAccounts(usersIni);
    std::vector<std::string> lines;
    if (accounts.stamp.exists)
        lines = readLines(usersIni);
    UsersFile file(std::move(lines));

    int account = -1;
    for (int i = 0; i < accounts.nbuser(); ++i)
        if (accounts.users[size_t(i)] == name)
            account = i;
    const std::string hash = hashPassword(password);
    if (account >= 0) {
        const std::string index = std::to_string(account);
        file.set("pw" + index, hash, file.firstLineOf("user" + index));
    } else {
        const std::string index = std::to_string(accounts.nbuser());
        file.set("usercount", std::to_string(accounts.nbuser() + 1));
        file.set("user" + index, name);
        file.set("pw" + index, hash, file.firstLineOf("user" + index));
    }
    writeFileAtomically(usersIni, file.text());
}

} // namespace gelmira
