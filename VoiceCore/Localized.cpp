/*
 * Picks one of two UTF-8 texts by the interface language and, for counts, puts the number before
 * the noun form it calls for.
 */
#include "Localized.h"

namespace {
bool czech(const QString& language) {
    return language == QLatin1String("cs");
}
} // namespace

QString localized(const QString& language, const char* english, const char* czechText) {
    return QString::fromUtf8(czech(language) ? czechText : english);
}

QString counted(const QString& language, qint64 count, const CountForms& forms) {
    const char* noun = nullptr;
    // The whole number decides, not its last digit: 22 takes czechMany.
    if (czech(language))
        noun = count == 1                 ? forms.czechOne
               : count >= 2 && count <= 4 ? forms.czechFew
                                          : forms.czechMany;
    else
        noun = count == 1 ? forms.englishOne : forms.englishOther;
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(noun);
}
