#pragma once

#include <QString>

// Every visible text is an English/Czech pair; Czech exactly when the language is "cs".
inline QString localized(const QString& language, const char* english, const char* czech) {
    return QString::fromUtf8(language == QLatin1String("cs") ? czech : english);
}
