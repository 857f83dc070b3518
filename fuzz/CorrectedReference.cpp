/*
 * Rewrites heard phrases to their spellings by brute force, and turns raw bytes into a text and
 * terms to try it on. corrected() brings the text and the keys to composed form, compares
 * case-folded copies, and builds its result from the unfolded text, so both copies must keep the
 * same indices. The small helpers read whole code points around an index and so decide where a
 * match may begin or end. decode() assembles its fields from the alphabet or from raw UTF-16
 * units.
 */
#include "CorrectedReference.h"

#include <QStringList>

namespace CorrectedReference {

namespace {

// Marks count as word characters, so a key that ends in a base letter does not match when a
// combining mark follows.
bool isWord(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool insidePair(const QString& s, qsizetype i) {
    return i > 0 && i < s.size() && s[i - 1].isHighSurrogate() && s[i].isLowSurrogate();
}

char32_t pointAt(const QString& s, qsizetype i) {
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    return s[i].unicode();
}

// Needs i >= 1. A lone surrogate comes back as its own value, just as from pointAt().
char32_t pointBefore(const QString& s, qsizetype i) {
    if (s[i - 1].isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
    return s[i - 1].unicode();
}

// QString::toCaseFolded would turn a lone surrogate into U+FFFD; one that is kept must match
// itself only.
QString fold(const QString& s) {
    QString folded;
    for (qsizetype i = 0; i < s.size();) {
        const char32_t c = pointAt(s, i);
        // pointAt() yields a value above U+FFFF only for a full pair, so this skips exactly the
        // units it read.
        i += QChar::requiresSurrogates(c) ? 2 : 1;
        folded += QChar::fromUcs4(QChar::toCaseFolded(c));
    }
    return folded;
}

const QStringList& alphabet() {
    static const QStringList pieces{
        "a", "b", "A", "B", " ", "_", "1", ".", "|", "\\", "$1", "(",
        // composed and decomposed letters, bare and enclosing marks
        "\u00E1", "a\u0301", "\u0301", "\u20DD", "\u016F", "u\u030A", "\u016E",
        // letters whose folding is not plain lower case
        "\u00DF", "\u1E9E", "ss", "k", "K", "\u212A", "\u03C2", "\u03C3", "\u03A3", "\u0131",
        "\u0130", "i", "\U00010400", "\U00010428",
        // invisible and control characters, lone surrogates, a pair
        "\uFEFF", QString(QChar(0)), "\u0001", QString(QChar(0xD800)), QString(QChar(0xDC00)),
        "\U0001F600", "\t", "\u00A0",
        // Hangul jamo that compose into one syllable
        "\u1100", "\u1161", "\uAC00"};
    return pieces;
}

} // namespace

QString corrected(const QString& text, const QList<Term>& terms) {
    QStringList keys;
    QStringList spellings;
    for (const Term& term : terms) {
        // An empty key would match with length 0, and the scan below would then stay at the same
        // index for ever.
        if (term.heard.isEmpty())
            continue;
        const QString key = fold(term.heard.normalized(QString::NormalizationForm_C));
        const qsizetype known = keys.indexOf(key);
        if (known >= 0) {
            // Keys that differ only in case or composition are one key, and the later term's
            // spelling wins.
            spellings[known] = term.spelling;
        } else {
            keys << key;
            spellings << term.spelling;
        }
    }

    const QString normal = text.normalized(QString::NormalizationForm_C);
    // Folding changes no lengths, so indices carry over.
    const QString folded = fold(normal);
    QString result;
    bool replaced = false;
    for (qsizetype i = 0; i < normal.size();) {
        // A match may not start in the middle of a word: the key "at" is passed over at index 1 of
        // "cat".
        const bool canStart = !insidePair(normal, i) && (i == 0 || !isWord(pointBefore(normal, i)));
        qsizetype best = -1;
        for (qsizetype k = 0; canStart && k < keys.size(); ++k) {
            const qsizetype end = i + keys[k].size();
            if (end > normal.size() || insidePair(normal, end) ||
                QStringView(folded).mid(i, keys[k].size()) != keys[k])
                continue;
            if (end < normal.size() && isWord(pointAt(normal, end)))
                continue;
            // The longest key wins: with "new" and "new york" both matching, the second is taken
            // whatever the order of the terms.
            if (best < 0 || keys[k].size() > keys[best].size())
                best = k;
        }
        if (best >= 0) {
            result += spellings[best];
            i += keys[best].size();
            replaced = true;
        } else {
            result += normal[i];
            ++i;
        }
    }
    // Without a match the caller gets the text as it came, not its composed form.
    return replaced ? result : text;
}

Case decode(QByteArrayView bytes) {
    QStringList fields{QString()};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = quint8(bytes[i]);
        if (byte == 0xFF) {
            fields << QString();
        } else if (byte == 0xFE) {
            // A 0xFE with fewer than two bytes after it adds nothing and ends the loop. FE D8 00
            // gives the lone surrogate D800.
            if (i + 2 < bytes.size())
                fields.back() += QChar(char16_t(quint8(bytes[i + 1]) << 8 | quint8(bytes[i + 2])));
            i += 2;
        } else {
            fields.back() += alphabet()[byte % alphabet().size()];
        }
    }
    Case decoded{fields.takeFirst(), {}};
    // The bytes hold the phrase first, while Term takes the spelling first. A last phrase without
    // a partner gets an empty spelling.
    for (qsizetype i = 0; i < fields.size(); i += 2)
        decoded.terms << Term(i + 1 < fields.size() ? fields[i + 1] : QString(), fields[i]);
    return decoded;
}

int alphabetSize() {
    return int(alphabet().size());
}

} // namespace CorrectedReference
