#pragma once

#include <QDateTime>
#include <string>

namespace gelmira {

// The program's fixed date and time formats: short date "dd/MM/yyyy",
// long time "hh:nn:ss" (24-hour), local time.
std::string shortDate(const QDate& date);
std::string longTime(const QTime& time);

// Short date, a blank and the long time; at exactly midnight only the date.
std::string timeStamp(const QDateTime& when);
std::string timeStampNow();

// Reads "dd/MM/yyyy" (one-digit day and month accepted), optionally followed by
// a blank and "hh:nn:ss". An invalid QDateTime when the text is not a date.
QDateTime parseTimeStamp(const std::string& text);

} // namespace gelmira
