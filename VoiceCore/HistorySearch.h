#pragma once

#include "Entry.h"

#include <QList>
#include <QLocale>
#include <QString>

// Finds the history entries that contain a search text, in the edited output or else in the
// original transcript: letter case is ignored the way the locale lowers it, accents are not
// (cafe does not find café), and the text is used exactly as typed, spaces included.
// The folded texts are made at the first search and kept, so typing stays quick over a long
// history.
class HistorySearch {
public:
    explicit HistorySearch(QLocale locale = QLocale::system());

    // The list to search in. Giving the same list again costs nothing.
    void index(const QList<Entry>& entries);
    // The positions in the indexed list of the entries that match, in list order; every
    // position when the search is empty.
    QList<qsizetype> find(const QString& search);

    // Folds up to `count` more entries ahead of the first search, so that a caller with idle
    // time can spend it there; returns whether every entry is folded.
    bool prepare(qsizetype count);

    // Both sides of a comparison: composed Unicode, lowered by the locale, then case-folded.
    QString fold(const QString& text) const;

private:
    QLocale m_locale;
    QList<Entry> m_entries;  // shares the caller's list; a changed list is a new one
    QList<QString> m_folded; // output and original of each entry, one after the other
};
