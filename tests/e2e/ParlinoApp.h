#pragma once

#include <QProcess>
#include <QRect>
#include <QString>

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

private:
    QProcess m_process;
};
