#pragma once

#include "Style.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// Dates are kept as seconds since 2001-01-01 00:00:00 UTC, the form they have on disk, so a
// stored date survives a read and a write with all of its precision.
namespace ReferenceDate {
QDateTime epoch();
double now();
double fromDateTime(const QDateTime& when);
QDateTime toDateTime(double seconds);
} // namespace ReferenceDate

// One item of the dictation history.
struct Entry {
    QUuid id;
    double date = 0; // seconds since the reference date
    QString original;
    QString output;
    Style style = Style::standard;
    double duration = 0;

    Entry() = default;
    Entry(QString original_, QString output_, Style style_, double duration_)
        : id(QUuid::createUuid()), date(ReferenceDate::now()), original(std::move(original_)),
          output(std::move(output_)), style(style_), duration(duration_) {}

    QDateTime dateTime() const { return ReferenceDate::toDateTime(date); }

    bool operator==(const Entry&) const = default;
};
