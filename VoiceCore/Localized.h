#pragma once

#include <QString>

// Every visible text is an English/Czech pair written where it is used; Czech exactly when the
// interface language is "cs", English otherwise. The controller's text() and count() read the
// language; this is what they are built on.
QString localized(const QString& language, const char* english, const char* czech);

// The forms of a noun after a number: English has one for 1 and one for the rest; Czech one for
// 1, one for 2 to 4, and one for 0, 5 and more.
struct CountForms {
    const char* englishOne;
    const char* englishOther;
    const char* czechOne;
    const char* czechFew;
    const char* czechMany;
};

// "1 transcript", "3 transcripts" / "1 přepis", "3 přepisy", "5 přepisů".
QString counted(const QString& language, qint64 count, const CountForms& forms);
