#pragma once

#include <QProcess>
#include <QRect>
#include <QString>

#include <optional>

// The real parlino executable as a user runs it, seen from outside: its process, its overlay
// window on the X server and the overlay's widgets on the accessibility bus.
class ParlinoApp {
public:
    ParlinoApp() = default;
    ParlinoApp(const ParlinoApp&) = delete;
    ParlinoApp& operator=(const ParlinoApp&) = delete;
    ~ParlinoApp();

    // Starts the binary with these variables added to the test's own environment.
    bool start(const QProcessEnvironment& extra);
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Ends it as the session does at logout (SIGTERM); true when it quit cleanly.
    bool terminate();

    // Whether the active window is one of its own.
    bool ownsActiveWindow() const;
    // Whether its tray icon sits, mapped, inside the tray host (trayer).
    bool inTray() const;

    // The overlay's X window while it is mapped, else 0.
    unsigned long overlayWindow() const;
    bool waitForOverlay(bool shown, int timeoutMs);
    // Where the mapped overlay is on the screen; empty when it is not mapped.
    QRect overlayGeometry() const;
    // The current desktop's work area, as the window manager announces it.
    static QRect workArea();

    // What the overlay's text says, read over the accessibility bus; empty when not found.
    QString overlayText() const;
    // The cancel/dismiss button's place on the screen; empty when not found.
    QRect closeButton() const;

    // Its windows and their widgets as an assistive technology sees them on the accessibility
    // bus, found by role and name, and used as such a tool (or a user) would: only what is
    // showing is found; a window is one of its top-level elements, named by its title.
    enum class WindowState { absent, hidden, showing };
    WindowState window(const QString& title) const;
    bool isDialog(const QString& title) const;
    // Whether an element with that name shows in the window.
    bool shows(const QString& title, const QString& name) const;
    // Whether a push button with this name (and, when given, this description) shows in the
    // window, and whether it is enabled; nullopt when it does not show.
    std::optional<bool> buttonEnabled(const QString& title, const QString& button,
                                      const QString& description = {}) const;
    // Performs the showing button's press action; false when it is not there or refused.
    bool press(const QString& title, const QString& button, const QString& description = {});
    // Inserts text into the showing editable field (entry or password) of that name.
    bool insert(const QString& title, const QString& field, const QString& text);
    // The text of the showing label with that description (a label's accessible name is its
    // text); nullopt when none shows.
    std::optional<QString> labelText(const QString& title, const QString& description) const;
    // The window's showing elements, one a line (role, name, description), for failure messages.
    QString describe(const QString& title) const;

private:
    QProcess m_process;
};
