#pragma once

#include "Term.h"

#include <QList>
#include <QString>

namespace TextProcessing {

// Replaces every whole-word, case-insensitive occurrence of a term's heard phrase by its
// spelling, in one scan of the text; the longest phrase wins where several match.
QString corrected(const QString& text, const QList<Term>& terms);

// The number of pieces between Unicode whitespace.
int words(const QString& text);

// The number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);

// The first `count` user-perceived characters of the text.
QString graphemePrefix(const QString& text, qsizetype count);

} // namespace TextProcessing
