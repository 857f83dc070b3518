#include "TextProcessing.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextProcessing {

namespace {

// Case folding that does not depend on the user's locale.
QString fold(const QString& text) { return text.toCaseFolded(); }

} // namespace

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

QString corrected(const QString& text, const QList<Term>& terms) {
    QHash<QString, QString> table;
    for (const Term& term : terms)
        if (!term.heard.isEmpty())
            table.insert(fold(term.heard), term.spelling);
    if (table.isEmpty())
        return text;

    struct Key {
        QString text;
        qsizetype length;
    };
    std::vector<Key> keys;
    keys.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        keys.push_back({it.key(), graphemeCount(it.key())});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.length > b.length; });

    QStringList alternatives;
    alternatives.reserve(qsizetype(keys.size()));
    for (const Key& key : keys)
        alternatives.append(QRegularExpression::escape(key.text));

    const QRegularExpression pattern(QStringLiteral("(?<![\\p{L}\\p{N}_])(?:") +
                                         alternatives.join(QLatin1Char('|')) +
                                         QStringLiteral(")(?![\\p{L}\\p{N}_])"),
                                     QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid())
        return text;

    // Build the result front to back from the untouched pieces and the replacements; this is
    // the same as replacing from the last match backwards, in one pass.
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const auto replacement = table.constFind(fold(match.captured()));
        if (replacement == table.cend())
            continue;
        result.append(QStringView(text).mid(copied, match.capturedStart() - copied));
        result.append(*replacement);
        copied = match.capturedEnd();
    }
    result.append(QStringView(text).mid(copied));
    return result;
}

int words(const QString& text) {
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        // QChar::isSpace is exactly the Unicode White_Space property.
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

} // namespace TextProcessing
