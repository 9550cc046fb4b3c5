#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// What a file looked like when it was read, to notice a later change.
struct FileStamp {
    bool exists = false;
    std::filesystem::file_time_type written{};
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const std::filesystem::path& file);

// The operator accounts of users.ini: two parallel tables of login names and
// passwords. A password is plain text or an Argon2id hash string.
struct Accounts {
    std::vector<std::string> users;
    std::vector<std::string> pw;
    FileStamp stamp; // users.ini as it was read

    int nbuser() const { return static_cast<int>(users.size()); }
};

// Reads [Main] usercount, user0.., pw0.. with the config.ini rules. A missing
// file gives no accounts; names and passwords not written in the file are empty.
// Throws ConversionError when usercount is not a whole number and GelmiraError
// naming the file when it is there but cannot be read.
Accounts readAccounts(const std::filesystem::path& usersIni);

} // namespace gelmira
