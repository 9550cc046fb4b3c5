#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace gelmira {

// The one way 8-bit bytes from files become Unicode (drawing, JSON, the window):
// valid UTF-8 is decoded as UTF-8, anything else as Windows-1252.
QString decodeText(std::string_view bytes);

// The same, as UTF-8 bytes.
std::string decodeTextToUtf8(std::string_view bytes);

// Unicode back to the 8-bit code page of the files we write (Windows-1252;
// characters it cannot hold become "?").
std::string encodeWindows1252(const QString& text);

bool isValidUtf8(std::string_view bytes);

// Whole-number conversion as the program's conversions do it: optional sign and
// digits only, surrounding blanks allowed. Throws ConversionError with
// "'<text>' is not a valid integer value" otherwise.
int toInt(std::string_view text);

bool containsText(std::string_view haystack, std::string_view needle);
bool startsWith(std::string_view text, std::string_view prefix);
std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
// Case-insensitive (ASCII) comparison, negative/zero/positive like strcmp.
int compareNoCase(std::string_view a, std::string_view b);
std::string trim(std::string_view text);

// Every occurrence of `what` (ASCII letter case ignored) replaced by `with`; the
// inserted text is not searched again.
std::string replaceAllNoCase(std::string_view text, std::string_view what, std::string_view with);

} // namespace gelmira
