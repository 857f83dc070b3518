#pragma once

#include "studio/Page.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class Studio;

// The tray item and its menu, rebuilt in the current language whenever it is opened or the
// dictation state changes.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    explicit TrayMenu(Studio& studio, QObject* parent = nullptr);

    static bool available() { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void show() { m_icon.show(); }
    QMenu* menu() { return &m_menu; }

signals:
    void navigate(Page page);
    void quitRequested();

private:
    void rebuild();
    void updateIcon();

    Studio& m_studio;
    QSystemTrayIcon m_icon;
    QMenu m_menu;
};
