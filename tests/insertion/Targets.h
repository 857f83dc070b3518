#pragma once

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The applications the tests deliver text into, each a child process with a window.

// The Qt target (targets/QtTarget.cpp): a line edit, a text edit and a password field.
class QtTarget : public QObject {
public:
    // Without accessibility the process cannot reach the session bus, so it exposes no tree.
    bool start(bool accessible = true);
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

// The browser stand-in (targets/FakeBrowser.cpp): a window with the given WM_CLASS whose
// accessible tree has a document exposing `address` under `attribute`, and a focused entry
// `levels` below it (0: the document itself has the focus).
class FakeBrowser {
public:
    bool start(const QString& instance, const QString& wmClass, const QString& attribute,
               const QString& address, int levels);
    ~FakeBrowser();

    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};
