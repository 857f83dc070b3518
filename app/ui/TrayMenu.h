#pragma once

#include "studio/Page.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class Studio;

// The tray item and its menu. The menu is made once; its texts, checkmarks and enabled states
// follow the language and the dictation state, and an item changes only when what it shows does.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    explicit TrayMenu(Studio& studio, QObject* parent = nullptr);

    static bool available() { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void show() { m_icon.show(); }
    QMenu* menu() { return &m_menu; }
    QString toolTip() const { return m_icon.toolTip(); }

signals:
    void navigate(Page page);
    void quitRequested();

private:
    void refresh();
    void updateIcon();

    Studio& m_studio;
    QSystemTrayIcon m_icon;
    QMenu m_menu;
    QAction* m_dictate;
    QAction* m_cancel;
    QAction* m_open;
    QMenu* m_styles;
    QList<QAction*> m_styleItems;
    QAction* m_check;
    QAction* m_history;
    QAction* m_settings;
    QAction* m_updates = nullptr;
    QAction* m_quit;
};
