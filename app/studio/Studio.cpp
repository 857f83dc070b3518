/*
 * Builds the session controller from the collaborators handed in, filling gaps with inert or
 * system defaults, loads the settings and history, and holds the setters behind its observable
 * state. Plain values go through update(), which stores and signals only a difference. Setters
 * that touch the settings, the phase or the verified keys first put a DerivedWatch on the stack.
 * When it leaves scope it compares connected(), available() and phaseName() with what it saw at
 * the start, so the derived signals follow the setter's own.
 */
#include "studio/Studio.h"

#include "studio/ProviderClients.h"

namespace {

// Stand-ins for the collaborators the application did not hand in.
class NoShortcutKeys : public ShortcutKeys {
public:
    void setChange(std::function<void(bool)>) override {}
    // False reports the registration as failed, so a shortcut is not taken to work when nothing
    // delivers its keys.
    bool registerShortcut(quint32, quint32) override { return false; }
    std::optional<quint32> registeredCode() const override { return std::nullopt; }
    std::optional<quint32> registeredModifiers() const override { return std::nullopt; }
    void clearPressed() override {}
};

class NoLoginItem : public LoginItem {
public:
    Status status() const override { return Status::notRegistered; }
    bool enable() override { return false; }
    bool disable() override { return false; }
    void openSettings() override {}
};

class NoUpdateChannel : public UpdateManager {
public:
    bool configured() const override { return false; }
    void checkForUpdates() override {}
};

// Without a desktop to ask, nothing stands in the way.
class NoRestrictions : public Permissions {
public:
    bool accessibilityEnabled() const override { return true; }
    bool requestAccessibility() override { return true; }
    bool microphoneAuthorized() const override { return true; }
    bool requestMicrophone() override { return true; }
    void openSettings(const QString&) override {}
};

class Silence : public FeedbackDevice {
public:
    void play(Sound) override {}
    void haptic() override {}
};

// The fallback is constructed only when nothing was given; either way the caller becomes the sole
// owner and the member is non-null.
template <typename T, typename Fallback> std::unique_ptr<T> orMake(std::unique_ptr<T> given) {
    if (given)
        return given;
    return std::make_unique<Fallback>();
}

} // namespace

// Members initialise in the order the class declares them: m_keychain must stay declared before
// m_keyStore, whose default is built from it.
Studio::Studio(StudioSetup setup, QObject* parent)
    : QObject(parent), m_api(std::move(setup.api)), m_capture(std::move(setup.capture)),
      m_destination(std::move(setup.destination)), m_keychain(setup.keychain),
      m_storage(setup.directory), m_showPanel(setup.showPanel),
      m_keys(orMake<ShortcutKeys, NoShortcutKeys>(std::move(setup.keys))),
      m_loginItem(orMake<LoginItem, NoLoginItem>(std::move(setup.loginItem))),
      m_updater(orMake<UpdateManager, NoUpdateChannel>(std::move(setup.updater))),
      m_permissions(orMake<Permissions, NoRestrictions>(std::move(setup.permissions))),
      m_feedback(orMake<FeedbackDevice, Silence>(std::move(setup.feedback))),
      m_makePanel(std::move(setup.panel)),
      m_clock(orMake<Clock, SystemClock>(std::move(setup.clock))),
      m_keyStore(setup.keyStore ? std::move(setup.keyStore)
                                : std::make_unique<KeychainStore>(m_keychain)),
      m_clients(setup.clients ? std::move(setup.clients) : ClientFactory(&ProviderClients::make)) {
    // Checks the members, since the pointers in `setup` have been moved from by now. These two
    // have no fallback.
    Q_ASSERT(m_api && m_capture);

    const LoginItem::Status status = m_loginItem->status();
    m_login = status == LoginItem::Status::enabled;
    m_loginNeedsApproval = status == LoginItem::Status::requiresApproval;

    // A file that exists but cannot be read stays untouched: nothing is saved while locked.
    try {
        // One try covers both reads: when the settings fail, the history is not read and stays
        // empty; when only the history fails, the loaded settings are kept.
        m_prefs =
            m_storage.read<Preferences>(QStringLiteral("settings.json")).value_or(Preferences());
        m_entries =
            m_storage.read<QList<Entry>>(QStringLiteral("history.json")).value_or(QList<Entry>());
    } catch (...) {
        m_storageLocked = true;
        m_message = storageErrorText();
    }
    m_initialized = true;
}

Studio::~Studio() {
    // Let every waiting task run to its end now, while the state it checks still exists.
    for (const auto* token : {&m_tapTimeout, &m_timer, &m_work, &m_notice})
        if (*token)
            (*token)->cancel();
    for (const CancelToken& token : std::as_const(m_verifications))
        token.cancel();
}

// An equal value returns before anything is signalled or written. Moving the speech provider from
// a verified one to an unverified one also fires connectedChanged, though no credential changed.
void Studio::setPrefs(const Preferences& prefs) {
    if (m_prefs == prefs)
        return;
    DerivedWatch watch(this);
    m_prefs = prefs;
    emit prefsChanged();
    persistPrefs();
}

void Studio::change(const std::function<void(Preferences&)>& edit) {
    Preferences prefs = m_prefs;
    edit(prefs);
    setPrefs(prefs);
}

void Studio::setPage(Page page) {
    update(m_page, page, &Studio::pageChanged);
}

void Studio::setMessage(const QString& message) {
    update(m_message, message, &Studio::messageChanged);
}

void Studio::setPermissionRevision(int revision) {
    update(m_permissionRevision, revision, &Studio::permissionRevisionChanged);
}

void Studio::setEditingShortcut(bool editing) {
    update(m_editingShortcut, editing, &Studio::editingShortcutChanged);
}

void Studio::setPhase(Phase phase) {
    if (m_phase == phase)
        return;
    DerivedWatch watch(this);
    m_phase = phase;
    emit phaseChanged();
}

void Studio::setCredential(AIProvider provider, const QString& key, const QSet<QString>& models) {
    DerivedWatch watch(this);
    // value() gives an empty string for a missing entry, so an empty key would look already
    // stored; contains() tells the two apart. The catalogue below needs the same check for an
    // empty model set.
    if (m_credentials.value(provider) != key || !m_credentials.contains(provider)) {
        m_credentials.insert(provider, key);
        emit credentialsChanged();
    }
    if (m_catalogs.value(provider) != models || !m_catalogs.contains(provider)) {
        m_catalogs.insert(provider, models);
        emit catalogsChanged();
    }
}

void Studio::forgetCredential(AIProvider provider) {
    DerivedWatch watch(this);
    if (m_credentials.remove(provider))
        emit credentialsChanged();
    if (m_catalogs.remove(provider))
        emit catalogsChanged();
}

// Asks for the entry, not for a non-empty key: a provider stored with an empty key counts as
// connected.
bool Studio::connected() const {
    return m_credentials.contains(m_prefs.speechProviderOrDefault());
}

QSet<QString> Studio::available() const {
    return m_catalogs.value(m_prefs.speechProviderOrDefault());
}

Studio::DerivedWatch::DerivedWatch(Studio* studio)
    : m_studio(studio), m_connected(studio->connected()), m_available(studio->available()),
      m_phaseName(studio->phaseName()) {}

// Compares end states only: a value that changed and changed back while the watch lived is not
// signalled.
Studio::DerivedWatch::~DerivedWatch() {
    if (m_studio->connected() != m_connected)
        emit m_studio->connectedChanged();
    if (m_studio->available() != m_available)
        emit m_studio->availableChanged();
    if (m_studio->phaseName() != m_phaseName)
        emit m_studio->phaseNameChanged();
}
