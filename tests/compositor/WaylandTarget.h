#pragma once

#include <QJsonObject>
#include <QObject>
#include <QProcess>

// The Qt target of the insertion tests (a line edit, a text edit, a password field) as a native
// Wayland client; without accessibility only keys and clicks can reach it.
class WaylandTarget : public QObject {
public:
    bool start(bool accessible = false);
    ~WaylandTarget() override;

    // Gives the field the focus; true once the window has the keyboard and the field reports it.
    bool focus(const QString& field);
    bool waitForField(const QString& name, const QString& expected);
    bool waitForFocus(const QString& field);
    // Maximizes the window; true once the compositor has.
    bool maximize();
    QString field(const QString& name) const { return m_state.value(name).toString(); }

private:
    void command(const QString& line);
    void readOutput();

    QProcess m_process;
    QByteArray m_pending;
    QJsonObject m_state;
    QString m_focus;
    bool m_ready = false;
    bool m_maximized = false;
};
