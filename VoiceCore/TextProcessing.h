#pragma once

#include "Term.h"

#include <QList>
#include <QString>

namespace TextProcessing {

// Replaces every whole-word, case-insensitive occurrence of a term's heard phrase by its
// spelling, in one scan of the text; the longest phrase wins where several match, the later
// term where two phrases fold alike. Text and phrases are compared in NFC; a text in which
// something was replaced comes back in NFC, any other text as it was.
QString corrected(const QString& text, const QList<Term>& terms);

// The number of pieces between Unicode whitespace.
int words(const QString& text);

// The number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);

// The first `count` user-perceived characters of the text.
QString graphemePrefix(const QString& text, qsizetype count);

} // namespace TextProcessing
