#include "DashboardStatistics.h"

#include "TextProcessing.h"

#include <QtNumeric>

#include <cmath>
#include <limits>

DashboardStatistics DashboardStatistics::of(const QList<Entry>& entries) {
    DashboardStatistics statistics;
    statistics.dictations = entries.size();
    for (const Entry& entry : entries) {
        if (qAddOverflow(statistics.words, qint64(TextProcessing::words(entry.output)),
                         &statistics.words))
            statistics.words = std::numeric_limits<qint64>::max();
        statistics.seconds += entry.duration;
    }
    const double minutes =
        std::round(double(statistics.words) / typedWordsPerMinute - statistics.seconds / 60);
    // Positive and at most words / 40, so it always fits; anything else (including a history
    // edited by hand into an absurd duration) shows as nothing saved.
    statistics.minutesSaved = minutes > 0 ? qint64(minutes) : 0;
    return statistics;
}
