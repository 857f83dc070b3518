#include "DateText.h"

#include <QRegularExpression>

namespace DateText {

QString abbreviated(const QDateTime& when, const QLocale& locale) {
    // Qt has no medium date format: take the locale's long one, leave out the weekday and
    // shorten the month name.
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("\\s*[,،]?\\s*dddd\\s*[,،]?\\s*"));
    const QRegularExpressionMatch match = weekday.match(format);
    if (match.hasMatch()) {
        const bool inside = match.capturedStart() > 0 && match.capturedEnd() < format.size();
        format.replace(match.capturedStart(), match.capturedLength(),
                       inside ? QStringLiteral(" ") : QString());
    }
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Some short time formats (the C locale's) carry seconds; a brief time has none.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?(\\.z+)?"));
    time.remove(seconds);
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), format.trimmed()) + QLatin1Char(' ') +
           locale.toString(local.time(), time);
}

} // namespace DateText
