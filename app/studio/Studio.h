#pragma once

#include "AppIdentity.h"
#include "studio/Clock.h"
#include "studio/KeyStore.h"
#include "studio/Page.h"
#include "studio/Phase.h"

#include "platform/FeedbackDevice.h"
#include "platform/InsertionTarget.h"
#include "platform/LoginItem.h"
#include "platform/Permissions.h"
#include "platform/RecordingDevice.h"
#include "platform/RecordingPanel.h"
#include "platform/ShortcutKeys.h"
#include "platform/UpdateManager.h"

#include "CancelToken.h"
#include "Entry.h"
#include "HistoryStorage.h"
#include "KeychainManager.h"
#include "Localized.h"
#include "Preferences.h"
#include "ShortcutGesture.h"
#include "TranscriptionProvider.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Studio;

// A recording whose transcription failed, kept for a retry.
struct PendingAudio {
    QString file;
    double duration = 0;
    bool operator==(const PendingAudio&) const = default;
};

// One dictation from the start of its recording to its delivered text: captured when the
// recording starts, read by processing and delivery. Shared with the processing task, which
// sees an interruption or a cancelled target that arrives while it waits for the provider.
struct Dictation {
    std::unique_ptr<InsertionTarget> target; // where its text goes; absent when none was focused
    Preferences prefs;                       // the settings as they were at its start
    std::optional<QString> key;              // the speech key, until the recording is handed on
    Style style = Style::standard;
    bool test = false; // the setup guide's test recording
    // Its text stays in the application instead of going into another one.
    bool insertionInterrupted = false;
};

using ClientFactory =
    std::function<std::shared_ptr<TranscriptionProvider>(AIProvider, const Preferences&)>;

// What the controller works with. The application hands in its devices; tests hand in doubles.
struct StudioSetup {
    std::shared_ptr<TranscriptionProvider> api; // the client of the OpenAI provider; required
    std::unique_ptr<RecordingDevice> capture;   // required
    // Captures the field that has the focus when a recording starts; may give nothing.
    std::function<std::unique_ptr<InsertionTarget>()> destination;
    KeychainManager keychain{AppIdentity::identifier()};
    QString directory = HistoryStorage::defaultDirectory();
    bool showPanel = true;

    // Left empty, the controller makes its own: no shortcut, no login item, no update channel,
    // no sounds, no overlay, the system clock, the keyring entries of `keychain`, and the
    // provider clients of the public services.
    std::unique_ptr<ShortcutKeys> keys;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<UpdateManager> updater;
    std::unique_ptr<Permissions> permissions;
    std::unique_ptr<FeedbackDevice> feedback;
    std::function<std::unique_ptr<RecordingPanel>(Studio&)> panel; // made on first use
    std::unique_ptr<Clock> clock;
    std::unique_ptr<KeyStore> keyStore;
    ClientFactory clients; // every provider but OpenAI, which is `api`
};

// The one session controller: owns all session state, drives a dictation from the shortcut
// press to the delivered text, and is observed by the whole interface. Main thread only.
// Every observable value has a getter and a change signal that fires only on a real change.
class Studio : public QObject {
    Q_OBJECT

public:
    explicit Studio(StudioSetup setup, QObject* parent = nullptr);
    ~Studio() override;

    // Observable state.
    const Preferences& prefs() const { return m_prefs; }
    void setPrefs(const Preferences& prefs); // saved to disk
    // Changes some fields of the settings, as a view does: `edit` gets a copy, which is stored.
    void change(const std::function<void(Preferences&)>& edit);
    const QList<Entry>& entries() const { return m_entries; }
    Page page() const { return m_page; }
    void setPage(Page page);
    Phase phase() const { return m_phase; }
    double meter() const { return m_meter; }
    double elapsed() const { return m_elapsed; }
    // The verified key of each provider; views only ask whether one is there.
    const QHash<AIProvider, QString>& credentials() const { return m_credentials; }
    const QHash<AIProvider, QSet<QString>>& catalogs() const { return m_catalogs; }
    const QSet<AIProvider>& checkingProviders() const { return m_checkingProviders; }
    const QString& message() const { return m_message; }
    void setMessage(const QString& message);
    const QString& lastText() const { return m_lastText; }
    bool shortcutOK() const { return m_shortcutOK; }
    // The desktop binds the shortcut to Parlino's commands itself (it offers no shortcut service).
    bool shortcutInDesktop() const { return !m_keys->deliversKeys(); }
    // The desktop's own name for the registered shortcut; empty when it reports none.
    QString shortcutTrigger() const { return m_keys->triggerName(); }
    bool testCompleted() const { return m_testCompleted; }
    int permissionRevision() const { return m_permissionRevision; }
    void setPermissionRevision(int revision);
    bool login() const { return m_login; }
    bool loginNeedsApproval() const { return m_loginNeedsApproval; }
    bool storageLocked() const { return m_storageLocked; }
    bool editingShortcut() const { return m_editingShortcut; }
    void setEditingShortcut(bool editing);
    const std::optional<PendingAudio>& pendingAudio() const { return m_pendingAudio; }
    // The application identifier of the latest recording's target, when one was known: the
    // dictation page offers it for a new style rule.
    const QString& lastApplication() const { return m_lastApplication; }

    // Derived from the state above, notified with it.
    bool connected() const;          // a verified key for the speech provider
    QSet<QString> available() const; // the speech provider's models
    QString phaseName() const;

    UpdateManager& updater() const { return *m_updater; }
    Permissions& permissions() const { return *m_permissions; }
    const HistoryStorage& storage() const { return m_storage; }

    // Recording.
    void shortcut(bool down);
    void startRecording();
    void startTest(); // the setup guide's test recording: its own style, no history
    void finish();
    void cancel();
    void interrupt();
    void announce(const QString& status);

    // Processing.
    void retryTranscription();
    void discardPending();
    void reprocess(const Entry& entry);
    bool replace(const QList<Entry>& entries);

    // Texts, in the interface language of the settings.
    QString text(const char* english, const char* czech) const;
    // A number with its noun in the form the number takes ("3 přepisy", "5 přepisů").
    QString count(qint64 number, const CountForms& forms) const;
    QString title(Page page) const;
    QString styleName(Style style) const;
    // The standing warning while stored data could not be read and nothing is saved; empty
    // otherwise. Views show it apart from `message`, which any later report replaces.
    QString storageWarning() const;

    // Keys and providers.
    void verify(const QString& key, std::optional<AIProvider> provider, bool persist);
    bool removeKey(std::optional<AIProvider> provider);
    void selectSpeech(AIProvider provider);
    void selectEditor(AIProvider provider);
    std::shared_ptr<TranscriptionProvider> adapter(AIProvider provider,
                                                   const Preferences& options) const;
    // The provider is verified and can be asked for the model: one of its catalogue, or for the
    // compatible server any typed name (its list, when it has one, only suggests).
    bool offers(AIProvider provider, const QString& model) const;
    // The compatible server's address. Another address is another server: its verification
    // is forgotten, and the key stays in the keyring for the next test.
    void setCustomServer(const QString& address);
    QString providerName(AIProvider provider) const; // in the interface language

    // Settings and start-up.
    void startServices();
    bool assign(quint32 code, quint32 modifiers, const QString& name);
    void loginChange(bool enabled);
    void erase();

signals:
    void prefsChanged();
    void entriesChanged();
    void pageChanged();
    void phaseChanged();
    void meterChanged();
    void elapsedChanged();
    void credentialsChanged();
    void catalogsChanged();
    void checkingProvidersChanged();
    void messageChanged();
    void lastTextChanged();
    void shortcutOKChanged();
    void shortcutTriggerChanged();
    void testCompletedChanged();
    void permissionRevisionChanged();
    void loginChanged();
    void loginNeedsApprovalChanged();
    void storageLockedChanged();
    void editingShortcutChanged();
    void pendingAudioChanged();
    void lastApplicationChanged();
    void connectedChanged();
    void availableChanged();
    void phaseNameChanged();

private:
    // Notifies the derived values that really changed while it lived.
    class DerivedWatch {
    public:
        explicit DerivedWatch(Studio* studio);
        ~DerivedWatch();

    private:
        Studio* m_studio;
        bool m_connected;
        QSet<QString> m_available;
        QString m_phaseName;
    };

    template <typename T> void update(T& field, const T& value, void (Studio::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }
    void setPhase(Phase phase);
    void setMeter(double value) { update(m_meter, value, &Studio::meterChanged); }
    void setElapsed(double value) { update(m_elapsed, value, &Studio::elapsedChanged); }
    void setLastText(const QString& text) { update(m_lastText, text, &Studio::lastTextChanged); }
    void setShortcutOK(bool ok) { update(m_shortcutOK, ok, &Studio::shortcutOKChanged); }
    void setTestCompleted(bool done) {
        update(m_testCompleted, done, &Studio::testCompletedChanged);
    }
    void setLogin(bool on) { update(m_login, on, &Studio::loginChanged); }
    void setLoginNeedsApproval(bool on) {
        update(m_loginNeedsApproval, on, &Studio::loginNeedsApprovalChanged);
    }
    void setStorageLocked(bool locked) {
        update(m_storageLocked, locked, &Studio::storageLockedChanged);
    }
    void setPendingAudio(const std::optional<PendingAudio>& pending) {
        update(m_pendingAudio, pending, &Studio::pendingAudioChanged);
    }
    void setEntries(const QList<Entry>& entries) {
        update(m_entries, entries, &Studio::entriesChanged);
    }
    void setCheckingProviders(const QSet<AIProvider>& providers) {
        update(m_checkingProviders, providers, &Studio::checkingProvidersChanged);
    }
    void setCredential(AIProvider provider, const QString& key, const QSet<QString>& models);
    void forgetCredential(AIProvider provider);

    // Texts.
    QString explain(const std::exception_ptr& error) const;
    QString storageErrorText() const;
    QString outcomeText(Outcome outcome) const;

    // Recording.
    void feedback(bool start);
    void showHud();
    void hideHud();
    void cancelTapTimeout();
    QCoro::Task<> runTapTimeout(double interval, CancelToken token);
    QCoro::Task<> runMeter(CancelToken token);
    QCoro::Task<> runNotice(CancelToken token);

    void start(bool test);

    // Processing.
    // What processing made of a recording.
    struct Processed {
        QString transcript;
        QString output;
        Style applied = Style::raw;
        QString notice; // why the transcript went out unedited; empty when it did not
        double duration = 0;
    };
    void process(const PendingAudio& audio, const QString& key);
    QCoro::Task<> runProcessing(std::shared_ptr<Dictation> dictation, PendingAudio audio,
                                QString key, CancelToken token);
    void deliver(Dictation& dictation, const Processed& result);
    QCoro::Task<> runReprocessing(Entry entry, std::shared_ptr<TranscriptionProvider> client,
                                  QString key, Style style, AIProvider provider,
                                  Preferences snapshot, CancelToken token);

    // Keys.
    QCoro::Task<> runVerification(std::shared_ptr<TranscriptionProvider> client, QString candidate,
                                  AIProvider provider, bool persist, bool typed, CancelToken token);
    QString saveFailure(const std::exception_ptr& error) const;
    // Why the compatible server cannot be asked with or without a key; empty when it can.
    QString customServerProblem(bool keyed) const;
    void handleAuth(const std::exception_ptr& error, AIProvider provider);

    // Settings.
    void persistPrefs();
    // Registers the saved shortcut. The default falls back to a free one when it is taken;
    // the sentence that says so is returned.
    QString registerShortcut();

    // Observable state.
    Preferences m_prefs;
    QList<Entry> m_entries;
    Page m_page = Page::dashboard;
    Phase m_phase = Phase::idle;
    double m_meter = 0;
    double m_elapsed = 0;
    QHash<AIProvider, QString> m_credentials;
    QHash<AIProvider, QSet<QString>> m_catalogs;
    QSet<AIProvider> m_checkingProviders;
    QString m_message;
    QString m_lastText;
    bool m_shortcutOK = false;
    bool m_testCompleted = false;
    int m_permissionRevision = 0;
    bool m_login = false;
    bool m_loginNeedsApproval = false;
    bool m_storageLocked = false;
    bool m_editingShortcut = false;
    std::optional<PendingAudio> m_pendingAudio;
    QString m_lastApplication;

    // Collaborators.
    std::shared_ptr<TranscriptionProvider> m_api;
    std::unique_ptr<RecordingDevice> m_capture;
    std::function<std::unique_ptr<InsertionTarget>()> m_destination;
    KeychainManager m_keychain;
    HistoryStorage m_storage;
    bool m_showPanel;
    std::unique_ptr<ShortcutKeys> m_keys;
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<UpdateManager> m_updater;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<FeedbackDevice> m_feedback;
    std::function<std::unique_ptr<RecordingPanel>(Studio&)> m_makePanel;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<KeyStore> m_keyStore;
    ClientFactory m_clients;

    // Private session state.
    ShortcutGesture m_gesture;
    std::optional<CancelToken> m_tapTimeout;
    std::optional<CancelToken> m_work;
    std::optional<CancelToken> m_timer;
    std::optional<CancelToken> m_notice;
    QHash<AIProvider, CancelToken> m_verifications;
    bool m_initialized = false;
    bool m_started = false;
    std::shared_ptr<Dictation> m_dictation = std::make_shared<Dictation>();

    // Last, so it goes first: the overlay reads the controller while it lives.
    std::unique_ptr<RecordingPanel> m_hud;
};
