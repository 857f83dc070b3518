#include "TextProcessing.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <map>
#include <vector>

namespace TextProcessing {

namespace {

// Case folding that does not depend on the user's locale.
QString fold(const QString& text) {
    return text.toCaseFolded();
}

QString wrap(const QString& alternatives) {
    return QStringLiteral("(?<![\\p{L}\\p{N}_])(?:") + alternatives +
           QStringLiteral(")(?![\\p{L}\\p{N}_])");
}

// The keys as one alternation factored into a prefix tree, so the scan at each position follows
// only the keys that can still match instead of trying every key in turn. Keys that match at one
// position are prefixes of each other, and a greedy optional tail tries the longer key first:
// where several keys match, the longest wins, as with a list sorted longest first.
class KeyTrie {
public:
    explicit KeyTrie(const QList<QString>& keys) {
        m_nodes.emplace_back();
        for (const QString& key : keys) {
            std::size_t node = 0;
            for (const char32_t c : key.toUcs4()) {
                auto it = m_nodes[node].children.find(c);
                if (it == m_nodes[node].children.end()) {
                    m_nodes.emplace_back();
                    it = m_nodes[node].children.emplace(c, m_nodes.size() - 1).first;
                }
                node = it->second;
            }
            m_nodes[node].terminal = true;
        }
    }

    QString alternatives() const {
        QString out;
        append(0, out);
        return out;
    }

private:
    struct Node {
        std::map<char32_t, std::size_t> children;
        bool terminal = false;
    };

    static QString literal(char32_t c) {
        return QRegularExpression::escape(QString::fromUcs4(&c, 1));
    }

    void append(std::size_t index, QString& out) const {
        while (!m_nodes[index].terminal && m_nodes[index].children.size() == 1) {
            const auto& [c, child] = *m_nodes[index].children.begin();
            out += literal(c);
            index = child;
        }
        const Node& node = m_nodes[index];
        if (node.children.empty())
            return;
        out += QStringLiteral("(?:");
        bool first = true;
        for (const auto& [c, child] : node.children) {
            if (!first)
                out += QLatin1Char('|');
            first = false;
            out += literal(c);
            append(child, out);
        }
        out += node.terminal ? QStringLiteral(")?") : QStringLiteral(")");
    }

    std::vector<Node> m_nodes;
};

QRegularExpression wholeWordPattern(const QHash<QString, QString>& table) {
    return QRegularExpression(wrap(KeyTrie(table.keys()).alternatives()),
                              QRegularExpression::CaseInsensitiveOption);
}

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

    const QRegularExpression pattern = wholeWordPattern(table);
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
