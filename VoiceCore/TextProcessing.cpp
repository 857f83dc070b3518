#include "TextProcessing.h"

#include <QTextBoundaryFinder>

#include <unordered_map>
#include <vector>

namespace TextProcessing {

namespace {

// Letters, digits, marks and the underscore: a key matches only where the characters on both
// sides are none of these. Marks count so that 'jira' stays inside 'jirá' spelt with a mark that
// NFC cannot compose.
bool isWordCharacter(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// One code point of an NFC text, case-folded one to one as QString::toCaseFolded does (whatever
// the user's locale), with where it starts in that text.
struct Point {
    char32_t folded;
    bool word;
    qsizetype start;
};

// A lone surrogate stays a code point of its own (and no word character) rather than making the
// whole text unusable.
std::vector<Point> foldedPoints(QStringView text) {
    std::vector<Point> points;
    points.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        const qsizetype start = i++;
        if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
        points.push_back({QChar::toCaseFolded(c), isWordCharacter(c), start});
    }
    return points;
}

QString nfc(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

// The folded keys as a prefix tree. Keys that match at one place are prefixes of each other, so
// one walk from that place meets them all, shortest first; its last hit is the longest.
class KeyTrie {
public:
    // A later key equal to an earlier one takes its place.
    void insert(const std::vector<Point>& key, const QString* replacement) {
        int node = 0;
        for (const Point& point : key) {
            const auto [edge, added] =
                m_edges.try_emplace(edgeKey(node, point.folded), int(m_replacements.size()));
            if (added)
                m_replacements.push_back(nullptr);
            node = edge->second;
        }
        m_replacements[std::size_t(node)] = replacement;
    }

    bool isEmpty() const { return m_replacements.size() == 1; }

    // The node after `c`, or -1 when no key continues that way.
    int next(int node, char32_t c) const {
        const auto edge = m_edges.find(edgeKey(node, c));
        return edge == m_edges.end() ? -1 : edge->second;
    }

    // The replacement of the key ending at the node, or null.
    const QString* replacement(int node) const { return m_replacements[std::size_t(node)]; }

private:
    static quint64 edgeKey(int node, char32_t c) { return quint64(node) << 32 | c; }

    std::unordered_map<quint64, int> m_edges;
    std::vector<const QString*> m_replacements{nullptr}; // per node; the root ends no key
};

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
    KeyTrie keys;
    for (const Term& term : terms)
        if (!term.heard.isEmpty())
            keys.insert(foldedPoints(nfc(term.heard)), &term.spelling);
    if (keys.isEmpty())
        return text;

    const QString normal = nfc(text);
    const std::vector<Point> points = foldedPoints(normal);
    const std::size_t count = points.size();
    QString result;
    qsizetype copied = 0;
    bool replaced = false;
    for (std::size_t at = 0; at < count;) {
        if (at > 0 && points[at - 1].word) {
            ++at;
            continue;
        }
        // The longest key from here that ends a word.
        const QString* replacement = nullptr;
        std::size_t end = at;
        int node = 0;
        for (std::size_t i = at; i < count && (node = keys.next(node, points[i].folded)) >= 0;) {
            ++i;
            if (keys.replacement(node) && (i == count || !points[i].word)) {
                replacement = keys.replacement(node);
                end = i;
            }
        }
        if (!replacement) {
            ++at;
            continue;
        }
        result.append(QStringView(normal).mid(copied, points[at].start - copied));
        result.append(*replacement);
        copied = end == count ? normal.size() : points[end].start;
        at = end;
        replaced = true;
    }
    if (!replaced)
        return text;
    result.append(QStringView(normal).mid(copied));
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
