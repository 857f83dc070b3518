/*
 * Supplies the defaults of a new configuration and works out the effective values of settings that
 * may be absent or out of range. The accessors compute on each call and change no field, so a
 * stored value stays as it was even when another one is used in its place.
 */
#include "Preferences.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

QString Preferences::defaultLanguage(const QStringList& preferredLanguages) {
    // Only the first entry counts: "cs-CZ", "en-US" gives "cs", but "en-US", "cs-CZ" gives "en".
    if (!preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(QLatin1String("cs")))
        return QStringLiteral("cs");
    return QStringLiteral("en");
}

QStringList Preferences::systemLanguages() {
    return QLocale::system().uiLanguages();
}

QMap<QString, Style> Preferences::defaultRules() {
    // Application ids as Linux desktops report them: Visual Studio Code as Microsoft's package,
    // as Code - OSS and as a Flatpak, and Cursor; Thunderbird as a package and as a Flatpak, and
    // Evolution.
    return {
        {QStringLiteral("code"), Style::coding},
        {QStringLiteral("code-oss"), Style::coding},
        {QStringLiteral("com.visualstudio.code"), Style::coding},
        {QStringLiteral("cursor"), Style::coding},
        {QStringLiteral("thunderbird"), Style::email},
        {QStringLiteral("org.mozilla.Thunderbird"), Style::email},
        {QStringLiteral("org.gnome.Evolution"), Style::email},
    };
}

Preferences Preferences::withLanguages(const QStringList& preferredLanguages) {
    Preferences prefs;
    prefs.language = defaultLanguage(preferredLanguages);
    return prefs;
}

ShortcutMode Preferences::mode() const {
    // Once shortcutMode is set, `hold` has no effect.
    if (shortcutMode)
        return *shortcutMode;
    return hold ? ShortcutMode::hold : ShortcutMode::toggle;
}

double Preferences::tapInterval() const {
    const double value = doubleTapInterval.value_or(0.4);
    // NaN compares false with everything, so clamp() would let it through. Other values are
    // limited: 0.1 becomes 0.2 and 2 becomes 0.8.
    if (std::isnan(value))
        return 0.4;
    return std::clamp(value, 0.2, 0.8);
}

QString Preferences::speechModelInUse() const {
    // A name not typed yet gives an empty string, which OpenAI::transcribe() refuses as
    // modelUnavailable.
    if (speechProviderOrDefault() == AIProvider::custom)
        return customSpeechModel.value_or(QString());
    return speechModel;
}

QString Preferences::textModelInUse() const {
    if (editingProviderOrDefault() == AIProvider::custom)
        return customTextModel.value_or(QString());
    return textModel;
}
