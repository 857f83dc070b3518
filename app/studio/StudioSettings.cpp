// Settings outside a dictation: saving the preferences, start-up, the global shortcut, launch
// at login and erasing all local data.
#include "studio/Studio.h"

#include <QDir>
#include <QPointer>

namespace {

// The default shortcut is this pair taken together: registerShortcut() gives way only when both
// values match, and the fallbacks keep this key code and change the modifiers alone.
constexpr quint32 defaultKeyCode = 49;     // Space
constexpr quint32 defaultModifiers = 2048; // Alt

// Desktops hold Alt+Space themselves (the window menu, KRunner): a new user then gets the first
// of these that can be registered.
struct Fallback {
    quint32 modifiers;
    const char* name;
};
// Tried in this order. The name is saved beside the modifiers, so both halves of an entry must
// describe the same keys: 0x1800 is 0x1000 for Ctrl plus 0x800 for Alt, the 2048 of
// defaultModifiers.
constexpr Fallback fallbacks[] = {{0x1200, "Ctrl+Shift+Space"}, {0x1800, "Ctrl+Alt+Space"}};

} // namespace

// Registers the stored shortcut. The result is a notice for the user when a fallback took over,
// and is empty otherwise, both on success and when nothing could be registered; setShortcutOK()
// tells those two apart. The caller shows the notice, which lets erase() join it to its own
// message.
QString Studio::registerShortcut() {
    if (m_keys->registerShortcut(m_prefs.keyCode, m_prefs.modifiers)) {
        setShortcutOK(m_keys->deliversKeys());
        return {};
    }
    // Only the default gives way; a shortcut the user chose stays theirs, even when taken.
    const bool isDefault =
        m_prefs.keyCode == defaultKeyCode && m_prefs.modifiers == defaultModifiers;
    if (isDefault) {
        // Copied before change() overwrites shortcutName, since the notice names the old shortcut
        // as well as the new one.
        const QString taken = m_prefs.shortcutName;
        for (const Fallback& fallback : fallbacks) {
            if (!m_keys->registerShortcut(defaultKeyCode, fallback.modifiers))
                continue;
            const QString name = QString::fromLatin1(fallback.name);
            // keyCode needs no change: this branch runs only when the preferences already hold the
            // default key, which the fallbacks use too.
            change([&](Preferences& prefs) {
                prefs.modifiers = fallback.modifiers;
                prefs.shortcutName = name;
            });
            setShortcutOK(true);
            return text("%1 is used by another program. Parlino now uses %2.",
                        "%1 používá jiný program. Parlino teď používá %2.")
                .arg(taken, name);
        }
    }
    // The preferences are untouched on this path, so a later call tries the same shortcut again.
    setShortcutOK(false);
    return {};
}

// A failed save ends as a message and not as an exception: m_prefs keeps its new values in memory
// while the file lacks them. m_initialized is also false while erase() resets the state, so a call
// made during that time writes nothing.
void Studio::persistPrefs() {
    // Unreadable files are never replaced by what the controller fell back to.
    if (!m_initialized || m_storageLocked)
        return;
    try {
        m_storage.save(m_prefs, QStringLiteral("settings.json"));
    } catch (...) {
        setMessage(storageErrorText());
    }
}

void Studio::startServices() {
    if (m_started)
        return;
    m_started = true;
    try {
        m_capture->clearOrphans();
    } catch (...) {
        setMessage(storageErrorText());
    }
    // Both handlers are in place before the shortcut is registered, so the first key press already
    // finds its receiver. QPointer becomes null when the Studio is destroyed, which turns a late
    // callback into a no-op.
    m_keys->setChange([self = QPointer<Studio>(this)](bool down) {
        if (self)
            self->shortcut(down);
    });
    m_keys->setTriggerChange([self = QPointer<Studio>(this)] {
        if (self)
            emit self->shortcutTriggerChanged();
    });
    if (const QString fallback = registerShortcut(); !fallback.isEmpty())
        setMessage(fallback);
    // The unreadable case is tested first, so an entry that could not be read is not taken for a
    // provider without a key.
    for (const KeyStore::Stored& stored : m_keyStore->readAll()) {
        if (stored.unreadable)
            setMessage(text("Keychain is unavailable.", "Klíčenka není dostupná."));
        else if (stored.key)
            verify(*stored.key, stored.provider, false);
        else if (stored.provider == AIProvider::custom && m_prefs.customURL)
            verify(QString(), stored.provider, false); // a server used without a key
    }
}

// Returns whether the shortcut is now in force. The preferences change only after registration has
// succeeded, so a refused shortcut leaves the stored one as it was.
bool Studio::assign(quint32 code, quint32 modifiers, const QString& name) {
    if (m_keys->registeredCode() == code && m_keys->registeredModifiers() == modifiers)
        return true;
    if (!m_keys->registerShortcut(code, modifiers))
        return false;
    // The three fields are changed in a copy and set in one call, so nobody is shown a new key
    // code with the old modifiers.
    Preferences prefs = m_prefs;
    prefs.keyCode = code;
    prefs.modifiers = modifiers;
    prefs.shortcutName = name;
    setPrefs(prefs);
    setShortcutOK(m_keys->deliversKeys());
    return true;
}

void Studio::loginChange(bool enabled) {
    if (!(enabled ? m_loginItem->enable() : m_loginItem->disable())) {
        setMessage(text("Could not change login settings. Check that your autostart folder is "
                        "writable.",
                        "Změnu přihlášení se nepodařilo uložit. Zkontrolujte, zda lze zapisovat "
                        "do složky automatického spouštění."));
        return;
    }
    // Both flags come from the status read back after the change, not from the argument, because
    // an enabled item may still wait for the user's approval. In that case the system's settings
    // are opened.
    setLoginNeedsApproval(m_loginItem->status() == LoginItem::Status::requiresApproval);
    setLogin(m_loginItem->status() == LoginItem::Status::enabled);
    if (m_loginNeedsApproval)
        m_loginItem->openSettings();
}

// Keys and the login item go before the data folder, so a failure with either returns while the
// files are still in place, and erase() can be called again.
void Studio::erase() {
    // Each step must succeed before the next one runs.
    discardPending();
    for (const AIProvider provider : AIProvider::allCases())
        if (!removeKey(provider))
            return;
    if (m_loginItem->status() != LoginItem::Status::notRegistered && !m_loginItem->disable()) {
        setMessage(storageErrorText());
        return;
    }
    QDir directory(m_storage.directory());
    // A folder that does not exist counts as erased. When removal fails, some of its files may
    // already be gone.
    if (directory.exists() && !directory.removeRecursively()) {
        setMessage(storageErrorText());
        return;
    }
    try {
        m_capture->clearOrphans();
    } catch (...) {
        setMessage(storageErrorText());
        return;
    }

    // Nothing is written here: the next change creates the files anew.
    m_initialized = false;
    // The lock protected files that no longer exist; left on, it would make persistPrefs() skip
    // every later save.
    setStorageLocked(false);
    setEntries({});
    setLastText(QString());
    setTestCompleted(false);
    setPrefs(Preferences());
    QString fallback;
    // Skipped when the default is already the registered shortcut. Otherwise registerShortcut()
    // may move the fresh preferences to a fallback, and that too happens before m_initialized is
    // set again.
    if (m_keys->registeredCode() != defaultKeyCode ||
        m_keys->registeredModifiers() != defaultModifiers)
        fallback = registerShortcut();
    m_initialized = true;

    setLogin(false);
    setLoginNeedsApproval(false);
    setPage(Page::dashboard);
    const QString erased = text("Local data erased.", "Místní data byla smazána.");
    setMessage(fallback.isEmpty() ? erased : erased + QLatin1Char(' ') + fallback);
}
