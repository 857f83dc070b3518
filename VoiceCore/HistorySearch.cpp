#include "HistorySearch.h"

HistorySearch::HistorySearch(QLocale locale) : m_locale(std::move(locale)) {}

QString HistorySearch::fold(const QString& text) const {
    // Composed first, so a decomposed é is still not an e followed by something.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    // Only a few languages lower letters their own way (Turkish İ and I); elsewhere case
    // folding alone is the same and much quicker than asking the locale.
    switch (m_locale.language()) {
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Lithuanian:
        return m_locale.toLower(composed).toCaseFolded();
    default:
        return composed.toCaseFolded();
    }
}

void HistorySearch::index(const QList<Entry>& entries) {
    // The same entries need no folding again (a shared list compares at once; a detached copy
    // of the same list costs one pass of comparisons, far less than folding).
    if (entries == m_entries)
        return;
    m_entries = entries;
    m_folded.clear(); // folded at the first search, so showing the whole list costs nothing
}

bool HistorySearch::prepare(qsizetype count) {
    const qsizetype total = m_entries.size();
    m_folded.reserve(2 * total);
    for (qsizetype i = m_folded.size() / 2; i < total && count > 0; ++i, --count) {
        m_folded.append(fold(m_entries[i].output));
        m_folded.append(fold(m_entries[i].original));
    }
    return m_folded.size() == 2 * total;
}

QList<qsizetype> HistorySearch::find(const QString& search) {
    QList<qsizetype> found;
    const qsizetype count = m_entries.size();
    if (search.isEmpty()) {
        found.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            found.append(i);
        return found;
    }
    prepare(count);
    const QString needle = fold(search);
    for (qsizetype i = 0; i < count; ++i)
        if (m_folded[2 * i].contains(needle) || m_folded[2 * i + 1].contains(needle))
            found.append(i);
    return found;
}
