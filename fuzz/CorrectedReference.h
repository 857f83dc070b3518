#pragma once

#include "Term.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

// A second, deliberately naive TextProcessing::corrected, and the decoding of arbitrary bytes into
// its arguments, for differential checks (a libFuzzer harness and a Qt test share them).
namespace CorrectedReference {

// At every place of the text every key is compared in turn; nothing clever.
QString corrected(const QString& text, const QList<Term>& terms);

struct Case {
    QString text;
    QList<Term> terms;
};

// Fields are separated by 0xFF: the text, then heard phrase and spelling by turns. 0xFE and the
// next two bytes give one UTF-16 unit (lone surrogates too); any other byte picks a piece of a
// small alphabet that is rich in case, normalisation and word-boundary traps.
Case decode(QByteArrayView bytes);

// The bytes below this pick every piece of the alphabet once.
int alphabetSize();

} // namespace CorrectedReference
