#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace DateText {
// A date and time the way the locale writes them briefly: an abbreviated month name without
// the weekday ("Dec 16, 2026", "16. pro 2026") and the short time ("3:07 PM", "15:07"), in
// the local time zone.
QString abbreviated(const QDateTime& when, const QLocale& locale = QLocale::system());
} // namespace DateText
