#pragma once
// Stand-ins for the devices the controller drives, for the parts a test is not about. Each
// keeps a log the test reads after the controller has owned and used the double.

#include "TranscriptionProvider.h"
#include "platform/FeedbackDevice.h"
#include "platform/InsertionTarget.h"
#include "platform/LoginItem.h"
#include "platform/Permissions.h"
#include "platform/RecordingDevice.h"
#include "platform/RecordingPanel.h"
#include "platform/ShortcutKeys.h"
#include "studio/Clock.h"
#include "studio/KeyStore.h"
#include "studio/Wakeup.h"

#include "ConnectionIssue.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <optional>

// Time that moves only when the test says so; sleepers wake in deadline order.
class ManualClock : public Clock {
public:
    double uptime() const override { return m_now; }
    QCoro::Task<> sleep(double seconds, CancelToken cancel) override;
    // Moves time forward, waking every sleeper whose deadline is reached on the way.
    void advance(double seconds);
    // Moves time forward without waking anyone, as a busy event loop would.
    void lag(double seconds) { m_now += seconds; }
    int sleepers() const { return int(m_sleepers.size()); }

private:
    struct Sleeper {
        double deadline;
        quint64 order;
        Wakeup* wakeup;
    };
    double m_now = 1000;
    quint64 m_next = 0;
    std::list<Sleeper> m_sleepers;
};

// A recorder writing a small file per recording into its own directory.
class FakeRecorder : public RecordingDevice {
public:
    explicit FakeRecorder(QString directory) : m_directory(std::move(directory)) {}

    bool authorized() const override { return allowed; }
    bool isRecording() const override { return m_file && !stoppedByItself; }
    double currentTime() const override { return m_file ? time : 0; }
    double level() const override { return m_file ? input : 0; }
    bool start(const QString& wanted) override;
    std::optional<Recording> end() override;
    void cancel() override;
    void clearOrphans() override;

    QString file() const { return m_file.value_or(QString()); }
    QString directory() const { return m_directory; }

    QString sample; // a real recording copied into each new file, when given
    bool allowed = true;
    bool failStart = false;
    bool failClear = false;
    bool stoppedByItself = false;
    // Runs inside end(), once the recording is over: a real device may let the event loop run
    // while it stops.
    std::function<void()> whileEnding;
    double time = 0;
    double input = 0;
    int starts = 0;
    int clears = 0;
    QStringList inputs;    // the input asked for by each start
    QSet<QString> missing; // inputs that are not connected: the default records instead

private:
    QString m_directory;
    std::optional<QString> m_file;
};

// What the focused field looked like and what it received.
struct TargetLog {
    bool present = true; // the factory finds a target at all
    bool gmail = false;
    std::optional<QString> bundle;
    Outcome outcome = Outcome::inserted;
    int captured = 0;
    int gmailAsked = 0;
    QStringList delivered;
};

class FakeTarget : public InsertionTarget {
public:
    explicit FakeTarget(std::shared_ptr<TargetLog> log) : m_log(std::move(log)) {}
    bool isGmail() const override;
    std::optional<QString> bundleIdentifier() const override { return m_log->bundle; }
    Outcome deliver(const QString& text) override;

private:
    std::shared_ptr<TargetLog> m_log;
};

class FakeKeys : public ShortcutKeys {
public:
    void setChange(std::function<void(bool)> change) override { m_change = std::move(change); }
    bool registerShortcut(quint32 code, quint32 modifiers) override;
    std::optional<quint32> registeredCode() const override { return m_code; }
    std::optional<quint32> registeredModifiers() const override { return m_modifiers; }
    void clearPressed() override { ++clears; }
    bool deliversKeys() const override { return !viaDesktop; }
    QString triggerName() const override { return trigger; }

    // The shortcut goes down or up, as the desktop would report it.
    bool press(bool down);

    bool refuse = false;
    // The desktop binds the keys to Parlino's commands itself (no shortcut service).
    bool viaDesktop = false;
    // The desktop's own name for the registered shortcut.
    QString trigger;
    // Combinations (key code, modifiers) another program holds.
    QSet<std::pair<quint32, quint32>> taken;
    int registrations = 0;
    int clears = 0;

private:
    std::function<void(bool)> m_change;
    std::optional<quint32> m_code;
    std::optional<quint32> m_modifiers;
};

struct PanelLog {
    int created = 0;
    int shows = 0;
    int hides = 0;
    bool visible = false;
};

class FakePanel : public RecordingPanel {
public:
    explicit FakePanel(std::shared_ptr<PanelLog> log) : m_log(std::move(log)) { ++m_log->created; }
    void show() override;
    void hide() override;

private:
    std::shared_ptr<PanelLog> m_log;
};

class FakeLogin : public LoginItem {
public:
    Status status() const override { return current; }
    bool enable() override;
    bool disable() override;
    void openSettings() override { ++opened; }

    Status current = Status::notRegistered;
    bool needsApproval = false; // enabling asks the user first
    bool fail = false;
    int opened = 0;
};

// A desktop whose answers the test sets; a request grants what `grants` says.
class FakePermissions : public Permissions {
public:
    bool accessibilityEnabled() const override { return accessibility; }
    bool requestAccessibility() override {
        ++requests;
        accessibility = accessibility || grants;
        return accessibility;
    }
    bool microphoneAuthorized() const override { return microphone; }
    bool requestMicrophone() override {
        ++requests;
        return microphone;
    }
    void openSettings(const QString& pane) override { opened << pane; }

    bool accessibility = true;
    bool microphone = true;
    bool grants = true;
    int requests = 0;
    QStringList opened;
};

class FakeFeedback : public FeedbackDevice {
public:
    void play(Sound sound) override { sounds << (sound == Sound::start ? "start" : "finish"); }
    void haptic() override { ++haptics; }

    QStringList sounds;
    int haptics = 0;
};

// The real credential store, failing on request for one provider and one operation.
class FlakyKeyStore : public KeyStore {
public:
    enum class Operation { read, save, remove };
    explicit FlakyKeyStore(std::unique_ptr<KeyStore> store) : m_store(std::move(store)) {}

    std::optional<QString> read(AIProvider provider) const override;
    void save(AIProvider provider, const QString& key) const override;
    void remove(AIProvider provider) const override;

    QList<std::pair<Operation, AIProvider>> failing;
    int failureStatus = -25293; // what the failing calls report

private:
    void check(Operation operation, AIProvider provider) const;
    std::unique_ptr<KeyStore> m_store;
};

// A provider whose answers the test scripts. Calls answer at once unless `hold` is set; then
// each waits for release() or its cancellation, or for release() alone when `ignoresCancel` is
// set: a service that answers after the controller has moved on.
class ScriptedProvider : public TranscriptionProvider {
public:
    struct Reply {
        std::optional<ConnectionIssue::Kind> issue;
        std::exception_ptr error; // anything else the call throws
        QString text;
        QSet<QString> models;

        static Reply failing(ConnectionIssue::Kind kind) {
            Reply reply;
            reply.issue = kind;
            return reply;
        }
        static Reply throwing(std::exception_ptr error) {
            Reply reply;
            reply.error = std::move(error);
            return reply;
        }
        static Reply answering(QString text) {
            Reply reply;
            reply.text = std::move(text);
            return reply;
        }
        static Reply offering(QSet<QString> models) {
            Reply reply;
            reply.models = std::move(models);
            return reply;
        }
    };
    struct Call {
        QString operation{}; // "models", "transcribe", "edit"
        QString key{};
        QString model{};
        QString input{}; // the file to transcribe or the text to edit
        bool fileExisted = false;
        QList<Term> terms{};
        Style style = Style::raw;
        Preferences prefs{};
    };

    explicit ScriptedProvider(AIProvider provider) : m_provider(provider) {}

    QCoro::Task<QSet<QString>> models(QString key, CancelToken cancel) const override;
    QCoro::Task<QString> transcribe(QString file, QString key, QString model, QList<Term> terms,
                                    CancelToken cancel) const override;
    QCoro::Task<QString> edit(QString text, QString key, Style style, Preferences preferences,
                              CancelToken cancel) const override;

    // Answers a held call: the oldest, or the one at `index` in the order they came.
    void release(int index = 0);
    int held() const { return int(m_held.size()); }
    QStringList operations() const;

    // The next answers per operation; when a queue is empty the call succeeds with a default:
    // every model of the provider, the transcript "hello world", or "Edited: " + the text.
    mutable QList<Reply> modelReplies, transcriptReplies, editReplies;
    bool hold = false;
    bool ignoresCancel = false;
    mutable QList<Call> calls;
    mutable int cancelled = 0;

private:
    QCoro::Task<> wait(CancelToken cancel) const;
    static Reply next(QList<Reply>& replies);
    static void raise(const Reply& reply);
    AIProvider m_provider;
    mutable std::list<Wakeup*> m_held;
};
