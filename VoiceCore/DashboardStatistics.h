#pragma once

#include "Entry.h"

#include <QList>

// The figures of the overview, from the saved history.
struct DashboardStatistics {
    // Typing speed assumed for the time a dictation saves.
    static constexpr double typedWordsPerMinute = 40;

    qint64 dictations = 0;
    qint64 words = 0;   // of the delivered (edited) texts
    double seconds = 0; // of recorded audio; only positive durations count
    // Typing time of the words less the time spent dictating, rounded half away from zero,
    // never below 0.
    qint64 minutesSaved = 0;

    static DashboardStatistics of(const QList<Entry>& entries);
};
