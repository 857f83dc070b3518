#include "TextProcessing.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>
#include <vector>

namespace TextProcessing {

namespace {

// Letters, digits, marks and the underscore: a key matches only where the characters on both
// sides are none of these. Marks count so that 'jira' stays inside 'jirá' spelt with a mark that
// NFC cannot compose.
bool isWordCharacter(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Folding and word-ness of the code points below this bound, taken once from QChar, so that the
// scan of a long text makes no library call per character.
constexpr char32_t tableSize = 0x800;

struct PointTable {
    char32_t folded[tableSize];
    bool word[tableSize];
    PointTable() {
        for (char32_t c = 0; c < tableSize; ++c) {
            folded[c] = QChar::toCaseFolded(c);
            word[c] = isWordCharacter(c);
        }
    }
};

const PointTable& pointTable() {
    static const PointTable table;
    return table;
}

// Case-folded one to one as QString::toCaseFolded does (whatever the user's locale).
char32_t folded(const PointTable& table, char32_t c) {
    return c < tableSize ? table.folded[c] : QChar::toCaseFolded(c);
}

bool isWord(const PointTable& table, char32_t c) {
    return c < tableSize ? table.word[c] : isWordCharacter(c);
}

// The code point starting at `i`, which moves past it. A lone surrogate stays a code point of its
// own (and no word character) rather than making the whole text unusable.
inline char32_t nextPoint(QStringView text, qsizetype& i) {
    char32_t c = text[i++].unicode();
    if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate())
        c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
    return c;
}

// Every code point of the NFC quick check below U+0300 is "yes" with combining class 0, so such
// a text is already NFC and normalising it would only copy it.
bool plainlyNfc(QStringView text) {
    char16_t highest = 0;
    for (const QChar c : text)
        highest = std::max(highest, c.unicode());
    return highest < 0x300;
}

// A key can match only where a scan of the text starts a walk, so a key whose first code points
// begin no such place is left out of the tree. Those places are marked in a bit set by a hash of
// their first `gramLength` folded code points; a hash collision only keeps a key in.
constexpr int gramLength = 4;

// The hash of the first `gramLength` folded code points from `i`, or false when the text ends
// before.
bool gramAt(QStringView text, qsizetype i, const PointTable& table, quint64& hash) {
    quint64 h = 0;
    for (int n = 0; n < gramLength; ++n) {
        if (i == text.size())
            return false;
        h = (h ^ folded(table, nextPoint(text, i))) * 0x9E3779B97F4A7C15ull;
    }
    hash = h;
    return true;
}

// Where a key may start to match: the text's start and every place after a code point that is no
// word character.
class Starts {
public:
    Starts(QStringView text, const PointTable& table) {
        bool afterWord = false;
        for (qsizetype i = 0; i < text.size();) {
            if (!afterWord)
                m_places.push_back(i);
            afterWord = isWord(table, nextPoint(text, i));
        }
        // Sixteen bits a place keep the share of keys let through by collisions small.
        int bits = 12;
        while ((std::size_t(1) << bits) < m_places.size() * 16)
            ++bits;
        m_shift = 64 - bits;
        m_bits.assign(std::size_t(1) << (bits - 6), 0);
        for (const qsizetype place : m_places) {
            quint64 hash;
            if (gramAt(text, place, table, hash))
                m_bits[hash >> m_shift >> 6] |= quint64(1) << (hash >> m_shift & 63);
        }
    }

    const std::vector<qsizetype>& places() const { return m_places; }

    // Whether the key could match somewhere; a key shorter than a gram always could.
    bool mayMatch(QStringView key, const PointTable& table) const {
        quint64 hash;
        return !gramAt(key, 0, table, hash) ||
               (m_bits[hash >> m_shift >> 6] >> (hash >> m_shift & 63) & 1) != 0;
    }

private:
    std::vector<qsizetype> m_places; // in UTF-16 units, ascending
    std::vector<quint64> m_bits;
    int m_shift = 0;
};

// The folded keys as a prefix tree whose edges live in one open-addressing table sized up front,
// so building it makes no allocation per character. Keys that match at one place are prefixes
// of each other, so one walk from that place meets them all, shortest first; its last hit is
// the longest.
class KeyTrie {
public:
    explicit KeyTrie(std::size_t maxEdges) {
        std::size_t size = 16;
        while (size < maxEdges * 2)
            size *= 2;
        m_slots.resize(size);
        m_mask = size - 1;
        m_replacements.reserve(maxEdges + 1);
    }

    // A later key equal to an earlier one takes its place.
    void insert(QStringView key, const QString* replacement, const PointTable& table) {
        int node = 0;
        for (qsizetype i = 0; i < key.size();) {
            const quint64 edge = edgeKey(node, folded(table, nextPoint(key, i)));
            Slot* slot = &m_slots[index(edge)];
            while (slot->node != 0 && slot->edge != edge)
                slot = &m_slots[(std::size_t(slot - m_slots.data()) + 1) & m_mask];
            if (slot->node == 0) {
                slot->edge = edge;
                slot->node = int(m_replacements.size());
                m_replacements.push_back(nullptr);
            }
            node = slot->node;
        }
        m_replacements[std::size_t(node)] = replacement;
    }

    bool isEmpty() const { return m_replacements.size() == 1; }

    // The node after `c`, or -1 when no key continues that way.
    int next(int node, char32_t c) const {
        const quint64 edge = edgeKey(node, c);
        for (std::size_t at = index(edge);; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (slot.edge == edge && slot.node != 0)
                return slot.node;
            if (slot.node == 0)
                return -1;
        }
    }

    // The replacement of the key ending at the node, or null.
    const QString* replacement(int node) const { return m_replacements[std::size_t(node)]; }

private:
    // Node 0 is the root, never an edge's end, so it marks a free slot.
    struct Slot {
        quint64 edge = 0;
        int node = 0;
    };

    static quint64 edgeKey(int node, char32_t c) { return quint64(node) << 32 | c; }
    std::size_t index(quint64 edge) const {
        return std::size_t((edge * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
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
    const PointTable& table = pointTable();
    const QString normal = plainlyNfc(text) ? text : text.normalized(QString::NormalizationForm_C);
    const QStringView view(normal);
    const Starts starts(view, table);

    // The terms whose keys may match, in their order, with the key when NFC changed it.
    std::vector<std::pair<qsizetype, QString>> kept;
    std::size_t maxEdges = 0;
    for (qsizetype t = 0; t < terms.size(); ++t) {
        const QString& heard = terms[t].heard;
        if (heard.isEmpty())
            continue;
        QString normalised;
        if (!plainlyNfc(heard))
            normalised = heard.normalized(QString::NormalizationForm_C);
        const QStringView key = normalised.isNull() ? QStringView(heard) : normalised;
        if (!starts.mayMatch(key, table))
            continue;
        maxEdges += std::size_t(key.size());
        kept.emplace_back(t, std::move(normalised));
    }
    KeyTrie keys(maxEdges);
    for (const auto& [t, normalised] : kept)
        keys.insert(normalised.isNull() ? QStringView(terms[t].heard) : normalised,
                    &terms[t].spelling, table);
    if (keys.isEmpty())
        return text;

    const qsizetype size = view.size();
    QString result;
    qsizetype copied = 0; // also where the last replacement ended
    bool replaced = false;
    for (const qsizetype at : starts.places()) {
        if (at < copied)
            continue;
        // The longest key from here that ends a word.
        const QString* replacement = nullptr;
        qsizetype end = at;
        qsizetype i = at;
        char32_t c = nextPoint(view, i);
        for (int node = 0; (node = keys.next(node, folded(table, c))) >= 0;) {
            const qsizetype after = i;
            const bool atEnd = i == size;
            if (!atEnd)
                c = nextPoint(view, i);
            if (keys.replacement(node) && (atEnd || !isWord(table, c))) {
                replacement = keys.replacement(node);
                end = after;
            }
            if (atEnd)
                break;
        }
        if (!replacement)
            continue;
        if (!replaced)
            result.reserve(size);
        replaced = true;
        result.append(view.mid(copied, at - copied));
        result.append(*replacement);
        copied = end;
    }
    if (!replaced)
        return text;
    result.append(view.mid(copied));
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
