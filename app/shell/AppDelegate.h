#pragma once

#include "studio/Page.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AboutView;
class MainView;
class SessionWatcher;
class Studio;
class TrayMenu;

// The composition root: builds the controller with the Linux devices, the tray item and, when
// first needed, the main window, and forwards the session's life-cycle events to the controller.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // Starts the controller's services and shows what the user needs first.
    void launched();
    // Brings the main window forward on the given page.
    void navigate(Page page);
    void bringForward();

    Studio& studio() { return *m_studio; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The main window, made when first shown: a returning user starts with the tray item only.
    MainView& window();
    void followAppearance();
    void showAbout();
    void refreshPermissions();

    std::unique_ptr<Studio> m_studio;
    std::unique_ptr<MainView> m_window;
    std::unique_ptr<AboutView> m_about;
    std::unique_ptr<TrayMenu> m_tray;
    std::unique_ptr<SessionWatcher> m_session;
    std::optional<QString> m_appearance;
};
