/*
 * Turns dates and times into the program's fixed text forms and reads that text back. timeStamp
 * leaves out a midnight time, and parseTimeStamp fills a missing time with midnight, so a stamp
 * written by one is read back to the same moment by the other.
 */
#include "platform/clock.h"

#include <QRegularExpression>

namespace gelmira {

std::string shortDate(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

std::string longTime(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::string timeStamp(const QDateTime& when) {
    if (when.time() == QTime(0, 0))
        return shortDate(when.date());
    return shortDate(when.date()) + " " + longTime(when.time());
}

std::string timeStampNow() {
    return timeStamp(QDateTime::currentDateTime());
}

// Reads the date day first: "5/3/yyyy 7:05" gives day 5 of month 3 at 07:05:00, with missing
// seconds taken as 0. A date such as 31/2 or an hour such as 25 passes the pattern but fails QDate
// or QTime, so it also gives an invalid QDateTime.
QDateTime parseTimeStamp(const std::string& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    auto match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return {};
    QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    QTime time(0, 0);
    if (match.hasCaptured(4) && !match.captured(4).isEmpty())
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).isEmpty() ? 0 : match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace gelmira
