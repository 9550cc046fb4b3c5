#pragma once

#include "platform/settings.h"

#include <filesystem>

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

} // namespace gelmira
