#pragma once

#include "app/station_state.h"

#include <filesystem>
#include <string>

namespace gelmira {

// The operator name after a confirm that matched no account.
inline constexpr const char* kUnknownOperator = "Unknown";

// Confirm of the login panel (the typed texts in UTF-8; users.ini may hold
// UTF-8 or Windows-1252): the accounts are read again when users.ini has
// changed since they were read; every account whose name and password equal
// the typed ones (letter case counts) makes `user` its name, so the last match
// wins; no match gives "Unknown". Appends "<time stamp> Login Utilisateur:
// <user>" to log/log.txt and tells the observer. Returns the operator.
std::string confirmLogin(StationState& state, const std::string& login,
                         const std::string& password);

// The end of a login: "<time stamp> Logoff Utilisateur: <user>" in debug.txt,
// then nobody is logged in.
void logoff(StationState& state);

// True when a typed password matches the stored one: an Argon2id hash string
// is verified as such, a plain password is compared in constant time.
bool passwordMatches(const std::string& stored, const std::string& typed);

// An Argon2id hash string of the password (libsodium's interactive limits:
// 64 MiB, 2 passes), to store in users.ini.
std::string hashPassword(const std::string& password);

// Stores the hash of `password` as the password of the last account named
// `name` (the one a login matches), or adds the account. users.ini is
// rewritten atomically; every other line, key and section stays as it was.
void storePassword(const std::filesystem::path& usersIni, const std::string& name,
                   const std::string& password);

} // namespace gelmira
