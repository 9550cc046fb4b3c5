#pragma once

#include "platform/settings.h"

#include <filesystem>
#include <string>

namespace gelmira {

// Reads config.ini into `settings`, replacing every value with the file's (or
// the key's default). Section and key names match without regard to case; a key
// present with an empty value gives ""; blanks around a value are not part of
// it. `settings.home` is kept, and so is `instrnumber` when `instrCount` is
// empty. A missing file is not an error: every key takes its default.
// Throws ConversionError naming the key and the value when BagStart,
// BagLenght, Cycle, Timeout, QCPerDelay or a non-empty instrCount is not a
// whole number.
void readSettings(Settings& settings, const std::filesystem::path& configFile);

// The same for the program's own config.ini (settings.home / "config.ini").
void readSettings(Settings& settings);

// The text of an INI file (config.ini, users.ini) as the INI reader is given
// it: lines without leading blanks, so that an indented key is read as a key.
// A missing or unreadable file gives the empty text. Throws GelmiraError naming
// the file and the line when a line is too long to be read whole.
std::string iniFileText(const std::filesystem::path& file);

// A value as the INI reader returned it, made into the setting's text: the
// first of repeated values, without surrounding blanks, and without one pair of
// matching quotes around it (Source="\\server\share" is the share's path).
std::string iniValue(std::string raw);

} // namespace gelmira
