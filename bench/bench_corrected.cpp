// Median time of TextProcessing::corrected with 1,000 terms over a 10,000-word text.
#include "TextProcessing.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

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

    QList<Term> terms;
    for (int i = 0; i < 1000; ++i) {
        const QString heard = i % 3 == 0 ? word(3) + ' ' + word(3) : word(4);
        terms.append(Term(heard.toUpper(), heard));
    }

    QStringList pieces;
    for (int i = 0; i < 10000; ++i) {
        // About one word in fifty is a heard phrase, the rest ordinary words.
        pieces << (i % 50 == 0 ? terms[int(random.bounded(terms.size()))].heard : word(2));
    }
    const QString text = pieces.join(' ');

    std::vector<double> times;
    int replacements = 0;
    for (int run = 0; run < 31; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QString result = TextProcessing::corrected(text, terms);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        replacements = int(result != text);
    }
    std::sort(times.begin(), times.end());
    std::printf("corrected: 1000 terms, 10000 words (%lld characters): median %.2f ms, "
                "min %.2f ms, max %.2f ms over %zu runs%s\n",
                static_cast<long long>(text.size()), times[times.size() / 2], times.front(),
                times.back(), times.size(), replacements ? "" : " (no replacement made!)");
    return 0;
}
