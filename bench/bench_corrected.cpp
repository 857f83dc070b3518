// Median time of TextProcessing::corrected over a 10,000-word text, with 1,000 terms and with
// 20,000, and how many words each run replaced.
#include "TextProcessing.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Replacements keep the number of words, so words can be compared one by one.
int replacedWords(const QString& text, const QString& result) {
    const QStringList before = text.split(' ');
    const QStringList after = result.split(' ');
    if (before.size() != after.size())
        return -1;
    int count = 0;
    for (qsizetype i = 0; i < before.size(); ++i)
        count += int(before[i] != after[i]);
    return count;
}

// Returns false when the runs replaced nothing, so that a broken correction cannot pass for a
// fast one.
bool measure(const QString& text, const QList<Term>& terms, int words) {
    std::vector<double> times;
    QString result;
    for (int run = 0; run < 31; ++run) {
        QElapsedTimer timer;
        timer.start();
        result = TextProcessing::corrected(text, terms);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    const int replaced = replacedWords(text, result);
    std::printf("corrected: %lld terms, %d words (%lld characters): median %.2f ms, min %.2f ms, "
                "max %.2f ms over %zu runs; %d words replaced%s\n",
                static_cast<long long>(terms.size()), words, static_cast<long long>(text.size()),
                times[times.size() / 2], times.front(), times.back(), times.size(), replaced,
                replaced > 0 ? "" : " (no replacement made!)");
    return replaced > 0;
}

} // namespace

int main() {
    QRandomGenerator random(2026);
    const auto word = [&random](int minLength) {
        static const QString letters =
            QStringLiteral("abcdeefghiijklmnoopqrstuuvwxyzáčďéěíňóřšťúůýž");
        QString w;
        const int length = minLength + int(random.bounded(6));
        for (int i = 0; i < length; ++i)
            w += letters[int(random.bounded(letters.size()))];
        return w;
    };
    const auto addTerms = [&word](QList<Term>& terms, int count) {
        for (int i = 0; i < count; ++i) {
            const QString heard = i % 3 == 0 ? word(3) + ' ' + word(3) : word(4);
            terms.append(Term(heard.toUpper(), heard));
        }
    };

    QList<Term> terms;
    addTerms(terms, 1000);

    const int words = 10000;
    QStringList pieces;
    for (int i = 0; i < words; ++i) {
        // About one word in fifty is a heard phrase, the rest ordinary words.
        pieces << (i % 50 == 0 ? terms[int(random.bounded(terms.size()))].heard : word(2));
    }
    const QString text = pieces.join(' ');

    // The larger vocabulary keeps the first thousand terms, so the text's phrases still match.
    QList<Term> manyTerms = terms;
    addTerms(manyTerms, 19000);

    const bool small = measure(text, terms, words);
    const bool large = measure(text, manyTerms, words);
    return small && large ? 0 : 1;
}
