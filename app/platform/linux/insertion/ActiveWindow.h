#pragma once

#include <QRect>
#include <QString>

#include <optional>

struct _XDisplay;

namespace Insertion {

// The top-level window the window manager reports as active, and whose it is.
struct ActiveWindow {
    unsigned long window = 0; // 0: no active window
    qint64 pid = 0;           // 0: the window does not say
    QString instance;         // WM_CLASS: the instance name…
    QString wmClass;          // …and the class name
    std::optional<QString> applicationId;
    QString title; // _NET_WM_NAME, else WM_NAME
    QRect bounds;  // in root window coordinates, without the window manager's frame
};

// _NET_ACTIVE_WINDOW of the root window; 0 when there is none.
unsigned long activeWindowId(_XDisplay* display);

// The active window with its process and application identifier.
ActiveWindow activeWindow(_XDisplay* display);

// _GTK_APPLICATION_ID, else the desktop entry that claims the window's WM_CLASS, else the class.
std::optional<QString> applicationId(_XDisplay* display, unsigned long window,
                                     const QString& instance, const QString& wmClass);

} // namespace Insertion
