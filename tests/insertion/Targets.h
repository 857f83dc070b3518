#pragma once

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The applications the tests deliver text into, each a child process with a window. In a
// Wayland session the Qt target and the yad form run as native Wayland clients, and their
// windows are activated through the compositor (window() is then not an X window).

// A sandboxed target runs in a PID namespace of its own, as a Flatpak application does: the
// process id its window names is not the one the accessibility bus knows.
enum class Sandbox { none, pidNamespace };

// The Qt target (targets/QtTarget.cpp): a line edit, a text edit and a password field.
class QtTarget : public QObject {
public:
    // Without accessibility the process cannot reach the session bus, so it exposes no tree.
    using Sandbox = ::Sandbox;
    bool start(bool accessible = true, Sandbox sandbox = Sandbox::none);
    ~QtTarget() override;

    qint64 pid() const { return m_process.processId(); }
    unsigned long window() const { return m_window; }

    void command(const QString& line);
    // Gives the field the focus inside an active window.
    bool focus(const QString& field);
    QString field(const QString& name) const { return m_state.value(name).toString(); }
    bool waitForField(const QString& name, const QString& expected);
    // What the X selection ("clipboard" or "primary") holds, as this process sees it.
    QString selection(const QString& which);
    // The line edit's selected text, once every earlier change has been reported.
    QString selectedLine();

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_pending;
    QJsonObject m_state;
    QString m_focus;
    unsigned long m_window = 0;
};

// A yad form (GTK 3): an entry, a multi-line text and a hidden entry. Values are read back
// when the form is closed.
class YadForm {
public:
    // focusField counts from 1: 1 entry, 2 text, 3 password.
    bool start(int focusField, const QString& entryText = {});
    ~YadForm();

    qint64 pid() const { return m_process.processId(); }
    unsigned long window() const { return m_window; }
    // Closes the form as its OK button would and returns entry, text and password.
    QStringList finish();

private:
    QProcess m_process;
    unsigned long m_window = 0;
};

// xterm running `cat` into a file, so whatever reaches the terminal can be read back.
class Xterm {
public:
    bool start();
    ~Xterm();

    qint64 pid() const { return m_process.processId(); }
    unsigned long window() const { return m_window; }
    QString received() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    unsigned long m_window = 0;
};

// An application with a hand-made accessible tree (targets/FakeAccessibleApp.cpp): a window with
// the given WM_CLASS whose focused element (an entry, a password field, a terminal or a button,
// without direct insertion; "hidden": an entry while a keyboard grab hides the focus) sits
// `levels` below a document that may expose `address` under `attribute`. Its frame tells no
// place on the screen.
class FakeAccessibleApp {
public:
    bool start(const QString& instance, const QString& wmClass, int levels, const QString& role,
               const QString& attribute = {}, const QString& address = {},
               Sandbox sandbox = Sandbox::none);
    ~FakeAccessibleApp();

    qint64 pid() const { return m_process.processId(); }
    // The next paste chord the window receives ("ctrl+v", "ctrl+shift+v", "shift+insert") and
    // the text of the selection it pastes from; empty when none comes within the timeout.
    QJsonObject nextPaste(int timeoutMs);

private:
    QProcess m_process;
};
