#include "HistorySearch.h"

HistorySearch::HistorySearch(QLocale locale) : m_locale(std::move(locale)) {}

QString HistorySearch::fold(const QString& text) const {
    // Composed first, so a decomposed é is still not an e followed by something.
    return m_locale.toLower(text.normalized(QString::NormalizationForm_C)).toCaseFolded();
}

void HistorySearch::index(const QList<Entry>& entries) {
    // Lists that share their data are the same list: nothing to fold again.
    if (entries.constData() == m_entries.constData() && entries.size() == m_entries.size())
        return;
    m_entries = entries;
    m_folded.clear();
    m_folded.reserve(entries.size() * 2);
    for (const Entry& entry : entries) {
        m_folded.append(fold(entry.output));
        m_folded.append(fold(entry.original));
    }
}

QList<qsizetype> HistorySearch::find(const QString& search) const {
    QList<qsizetype> found;
    const qsizetype count = m_entries.size();
    if (search.isEmpty()) {
        found.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            found.append(i);
        return found;
    }
    const QString needle = fold(search);
    for (qsizetype i = 0; i < count; ++i)
        if (m_folded[2 * i].contains(needle) || m_folded[2 * i + 1].contains(needle))
            found.append(i);
    return found;
}
