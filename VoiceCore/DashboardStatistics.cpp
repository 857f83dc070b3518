#include "DashboardStatistics.h"

#include "TextProcessing.h"

#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <limits>

DashboardStatistics DashboardStatistics::of(const QList<Entry>& entries) {
    DashboardStatistics statistics;
    statistics.dictations = entries.size();
    for (const Entry& entry : entries) {
        if (qAddOverflow(statistics.words, qint64(TextProcessing::words(entry.output)),
                         &statistics.words))
            statistics.words = std::numeric_limits<qint64>::max();
        // A history edited by hand may hold a negative duration; it must not add time saved.
        if (entry.duration > 0)
            statistics.seconds += entry.duration;
    }
    const double minutes =
        std::round(double(statistics.words) / typedWordsPerMinute - statistics.seconds / 60);
    // Converting a double beyond qint64 is undefined; no real history comes near this bound.
    constexpr double largest = 0x1p62;
    statistics.minutesSaved = minutes > 0 ? qint64(std::min(minutes, largest)) : 0;
    return statistics;
}
