/*
 * Converts between calendar time and seconds from a fixed UTC epoch, counting in whole
 * milliseconds.
 */
#include "Entry.h"

#include <QTimeZone>

namespace ReferenceDate {

QDateTime epoch() {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

double now() {
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

double fromDateTime(const QDateTime& when) {
    return static_cast<double>(epoch().msecsTo(when)) / 1000.0;
}

// Rounds instead of truncating: 0.0289999 becomes 29 ms, not 28.
QDateTime toDateTime(double seconds) {
    return epoch().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

} // namespace ReferenceDate
