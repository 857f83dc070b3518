// Every text the controller produces, in English and Czech.
#include "studio/Studio.h"

#include "ConnectionIssue.h"

// The language is read from m_prefs on each call and the result is a finished string. Text already
// on screen therefore stays in the old language until its view asks again, as the views do on
// prefsChanged.
QString Studio::text(const char* english, const char* czech) const {
    return localized(m_prefs.language, english, czech);
}

// Uses the same language preference as text() and leaves the choice of form for the number to
// counted().
QString Studio::count(qint64 number, const CountForms& forms) const {
    return counted(m_prefs.language, number, forms);
}

// One text serves failures to save the preferences, to clear orphans and to erase the folder. The
// callers drop the wording of the caught exception, so the user reads a translated sentence and
// not a raw file error.
QString Studio::storageErrorText() const {
    return text("Local storage error. Check disk space and access to your data.",
                "Chyba místního úložiště. Zkontrolujte volné místo a přístup k datům.");
}

// Tied to the flag that makes persistPrefs() return without writing, so what the text says about
// unsaved changes holds for the preferences.
QString Studio::storageWarning() const {
    if (!m_storageLocked)
        return {};
    return text("Your data could not be read. Changes are not saved until this is fixed.",
                "Vaše data se nepodařilo načíst. Dokud se to nevyřeší, změny se neukládají.");
}

// Turns a captured exception into one sentence for the user. It is rethrown here just to learn its
// type, and nothing escapes. A null pointer must not be rethrown, so it is tested first and gets
// the general text. A ConnectionIssue of kind rateLimit gives the sentence about a limit; a
// std::bad_alloc leaves kind at service and gives "The request could not be completed."
QString Studio::explain(const std::exception_ptr& error) const {
    // Anything that is not a provider's answer reads as a request that could not be completed.
    ConnectionIssue::Kind kind = ConnectionIssue::service;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ConnectionIssue& issue) {
        kind = issue.kind();
    } catch (...) {
    }
    // There is no default label, so a compiler can warn when a new kind has no case. One value
    // breaks out to the return below the switch, which also gives the function a result for a
    // value outside the enumeration. The other switches here are built the same way.
    switch (kind) {
    case ConnectionIssue::unauthorized:
        return text("The provider rejected the key. Verify or replace it.",
                    "API odmítlo klíč. Ověřte jej nebo zadejte nový.");
    case ConnectionIssue::forbidden:
        return text("The key lacks the required permissions.", "Klíč nemá potřebné oprávnění.");
    case ConnectionIssue::modelUnavailable:
        return text("The selected model is unavailable.", "Vybraný model není dostupný.");
    case ConnectionIssue::rateLimit:
        return text("The provider reported a limit. Check your balance or try again later.",
                    "API hlásí limit. Zkontrolujte kredit nebo to zkuste později.");
    case ConnectionIssue::network:
        return text("Could not reach the provider. Check your network.",
                    "Připojení k poskytovateli selhalo. Zkontrolujte síť.");
    case ConnectionIssue::service:
        break;
    case ConnectionIssue::malformed:
        return text("The provider did not return a usable transcript or model list.",
                    "API nevrátilo použitelný text nebo seznam modelů.");
    case ConnectionIssue::tooLarge:
        return text("The recording exceeds the provider limit.",
                    "Nahrávka překračuje limit poskytovatele.");
    }
    return text("The request could not be completed.", "Požadavek se nepodařilo dokončit.");
}

// The wording tells the user what is left to do: after pasted nothing, after copied pressing
// Ctrl+V, and after failed opening the Dictation page, where the text can still be found.
QString Studio::outcomeText(Outcome outcome) const {
    switch (outcome) {
    case Outcome::inserted:
        return text("Text inserted.", "Text byl vložen.");
    case Outcome::pasted:
        return text("Paste sent. A copy is on the clipboard.",
                    "Vložení odesláno. Kopie je ve schránce.");
    case Outcome::copied:
        return text("Text copied. Press Ctrl+V to paste.",
                    "Text je ve schránce. Vložte jej pomocí Ctrl+V.");
    case Outcome::failed:
        break;
    }
    return text("Your text is available in Dictation.", "Text je dostupný v Diktování.");
}

// MainView asks for this on a page change and again when the preferences change, so the result
// must depend on nothing but the page and the language.
QString Studio::title(Page page) const {
    switch (page) {
    case Page::dashboard:
        return text("Overview", "Přehled");
    case Page::dictation:
        return text("Dictation", "Diktování");
    case Page::history:
        return text("History", "Historie");
    case Page::vocabulary:
        return text("Vocabulary", "Slovník");
    case Page::models:
        return text("AI providers", "AI poskytovatelé");
    case Page::shortcuts:
        return text("Shortcuts", "Zkratky");
    case Page::appearance:
        return text("Appearance", "Vzhled");
    case Page::privacy:
        return text("Privacy", "Soukromí");
    case Page::settings:
        break;
    }
    return text("Settings", "Nastavení");
}

// editing and reprocessing share one label, so code that must tell them apart has to look at
// m_phase and not at this text.
QString Studio::phaseName() const {
    switch (m_phase) {
    case Phase::idle:
        return text("Ready", "Připraveno");
    case Phase::recording:
        return text("Recording", "Nahrávání");
    case Phase::transcribing:
        return text("Transcribing…", "Přepisuji řeč…");
    case Phase::editing:
    case Phase::reprocessing:
        break;
    }
    return text("Editing text…", "Upravuji text…");
}

// The pairs match by meaning, not word for word: the Czech label for raw says "without edits".
// custom gets a general label, whatever the user's own style contains.
QString Studio::styleName(Style style) const {
    switch (style) {
    case Style::raw:
        return text("Raw", "Bez úprav");
    case Style::standard:
        return text("Standard", "Standardní");
    case Style::professional:
        return text("Professional", "Profesionální");
    case Style::casual:
        return text("Casual", "Neformální");
    case Style::email:
        return text("Email", "Email");
    case Style::coding:
        return text("Coding", "Programování");
    case Style::custom:
        break;
    }
    return text("Custom", "Vlastní");
}
