#pragma once

#include "studio/Phase.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Studio;

// The dictation as key bindings and scripts drive it over the session bus, interface
// com.kestrune.Parlino.Dictation (its XML file beside this one). The calls do what the record
// button, the overlay's cancel and the tray do; a call that cannot act answers with an error
// that says why. Transcripts never leave this way. Main thread only.
class DictationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString Phase READ phase)

public:
    explicit DictationService(QObject* parent = nullptr);
    ~DictationService() override;

    // Registers the object at its path, before the bus name is owned: a caller that sees the
    // name then always finds the object. False when the path is taken on this connection.
    bool publish(const QDBusConnection& bus);
    // Calls that came before wait for the controller; they are answered from here on.
    void attach(Studio& studio, std::function<void()> showWindow);

    // The phase's raw value: idle, recording, transcribing, editing, reprocessing.
    static QString value(Phase phase);
    QString phase() const;

public slots:
    void Toggle();
    void Start();
    void Stop();
    void Cancel();
    void ShowWindow();

signals:
    void PhaseChanged(const QString& phase);

private:
    enum class Call { toggle, start, stop, cancel, showWindow };
    struct Waiting {
        Call call;
        QDBusMessage message;
    };

    void receive(Call call);
    // Every call waits while the controller is missing. A start also waits while the stored key
    // of a first start is still being verified, so that a binding that starts Parlino dictates
    // once it can; a stop or cancel behind it keeps its place, the others answer at once.
    bool keyChecked() const;
    std::optional<qsizetype> nextAnswerable() const;
    void drain();
    // Does what the call asks; the error's sentence when it cannot.
    struct Refusal {
        QString name;
        QString text;
    };
    std::optional<Refusal> act(Call call);
    std::optional<Refusal> start();
    std::optional<Refusal> stop();
    void phaseChanged();

    QDBusConnection m_bus{QString()};
    QPointer<Studio> m_studio;
    std::function<void()> m_showWindow;
    QList<Waiting> m_waiting;
    Phase m_phase = Phase::idle;
};
