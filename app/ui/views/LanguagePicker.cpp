/*
 * Offers two interface languages and ties the selection to the preferences. The item data, "cs" or
 * "en", is what gets stored, not the visible name.
 */
#include "ui/views/LanguagePicker.h"

#include "studio/Studio.h"
#include "ui/widgets/Binding.h"

LanguagePicker::LanguagePicker(Studio& studio, QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("languagePicker"));
    addItem(QStringLiteral("Čeština"), QStringLiteral("cs"));
    addItem(QStringLiteral("English"), QStringLiteral("en"));
    Binding::combo(
        this, studio, [](const Preferences& prefs) { return QVariant(prefs.language); },
        [](Preferences& prefs, const QVariant& value) { prefs.language = value.toString(); });
    // Unlike the items, this name is translated, so it is set now and after each change of
    // preferences.
    const auto name = [this, &studio] { setAccessibleName(studio.text("Language", "Jazyk")); };
    connect(&studio, &Studio::prefsChanged, this, name);
    name();
}
