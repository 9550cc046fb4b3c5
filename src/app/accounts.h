#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// The operator accounts of users.ini, read once at start-up: two parallel
// tables of login names and plain-text passwords.
struct Accounts {
    std::vector<std::string> users;
    std::vector<std::string> pw;

    int nbuser() const { return static_cast<int>(users.size()); }
};

// Reads [Main] usercount, user0.., pw0.. with the config.ini rules. A missing
// file gives no accounts; names and passwords not written in the file are empty.
// Throws ConversionError when usercount is not a whole number.
Accounts readAccounts(const std::filesystem::path& usersIni);

} // namespace gelmira
