#include "Preferences.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

QString Preferences::defaultLanguage(const QStringList& preferredLanguages) {
    if (!preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(QLatin1String("cs")))
        return QStringLiteral("cs");
    return QStringLiteral("en");
}

QStringList Preferences::systemLanguages() {
    return QLocale::system().uiLanguages();
}

QMap<QString, Style> Preferences::defaultRules() {
    return {
        {QStringLiteral("com.microsoft.VSCode"), Style::coding},
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), Style::coding},
        {QStringLiteral("com.openai.chat"), Style::standard},
        {QStringLiteral("com.apple.mail"), Style::email},
    };
}

Preferences Preferences::withLanguages(const QStringList& preferredLanguages) {
    Preferences prefs;
    prefs.language = defaultLanguage(preferredLanguages);
    return prefs;
}

ShortcutMode Preferences::mode() const {
    if (shortcutMode)
        return *shortcutMode;
    return hold ? ShortcutMode::hold : ShortcutMode::toggle;
}

double Preferences::tapInterval() const {
    const double value = doubleTapInterval.value_or(0.4);
    if (std::isnan(value))
        return 0.4;
    return std::clamp(value, 0.2, 0.8);
}
