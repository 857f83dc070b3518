#include "shell/AppDelegate.h"

#include "platform/linux/audio/AudioCapture.h"
#include "platform/linux/insertion/TextInsertion.h"
#include "platform/linux/portal/DesktopBindings.h"
#include "platform/linux/portal/PortalShortcuts.h"
#include "platform/linux/session/SessionWatcher.h"
#include "platform/linux/system/AutostartLoginItem.h"
#include "platform/linux/system/DesktopPermissions.h"
#include "platform/linux/update/SignedUpdates.h"
#include "platform/linux/wayland/WaylandWindowSystem.h"
#include "platform/linux/x11/ShortcutManager.h"
#include "studio/Studio.h"
#include "ui/AboutView.h"
#include "ui/MainView.h"
#include "ui/SoundFeedback.h"
#include "ui/TrayMenu.h"
#include "ui/UpdateDialogs.h"
#include "ui/overlay/StudioOverlay.h"
#include "ui/widgets/Appearance.h"
#include "ui/widgets/BrandMark.h"

#include "AppIdentity.h"
#include "HistoryStorage.h"
#include "KeychainManager.h"
#include "OpenAI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShortcut>

namespace {

// The session decides the backend: a Wayland session gets the Wayland one even where Qt was
// made to run through XWayland, whose key grabs see only X11 windows.
bool waylandSession() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

// On Wayland the portal's global shortcut; where no portal offers one, the compositor binds the
// keys to Parlino's commands itself.
std::unique_ptr<ShortcutKeys> makeShortcutKeys() {
    if (!waylandSession())
        return std::make_unique<ShortcutManager>();
    if (PortalShortcuts::offered())
        return std::make_unique<PortalShortcuts>();
    return std::make_unique<DesktopBindings>();
}

std::unique_ptr<Studio> makeStudio() {
    StudioSetup setup;
    setup.api = std::make_shared<OpenAI>();
    setup.capture = std::make_unique<AudioCapture>();
    if (waylandSession()) {
        setup.destination = [system = WaylandWindowSystem::make()] {
            return TextInsertion::capture(system);
        };
    } else {
        setup.destination = [] { return TextInsertion::capture(); };
    }
    setup.keychain = KeychainManager(AppIdentity::identifier());
    setup.directory = HistoryStorage::defaultDirectory();
    setup.showPanel = true;
    setup.keys = makeShortcutKeys();
    setup.loginItem = std::make_unique<AutostartLoginItem>(QCoreApplication::applicationFilePath());
    setup.feedback = std::make_unique<SoundFeedback>();
    setup.permissions = std::make_unique<DesktopPermissions>();
    setup.panel = &makeStudioOverlay;
    auto dialogs = std::make_unique<UpdateDialogs>();
    UpdateDialogs* updateDialogs = dialogs.get();
    setup.updater = std::make_unique<SignedUpdates>(UpdateSettings::release(), std::move(dialogs));
    auto studio = std::make_unique<Studio>(std::move(setup));
    updateDialogs->setLanguage(
        [controller = studio.get()] { return controller->prefs().language; });
    return studio;
}

} // namespace

AppDelegate::AppDelegate() : m_studio(makeStudio()) {
    // The overlay and the tray menu follow the chosen appearance before any window exists.
    followAppearance();
    connect(m_studio.get(), &Studio::prefsChanged, this, &AppDelegate::followAppearance);
    m_tray = std::make_unique<TrayMenu>(*m_studio);
    connect(m_tray.get(), &TrayMenu::navigate, this, &AppDelegate::navigate);
    connect(m_tray.get(), &TrayMenu::quitRequested, qApp, &QApplication::quit);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::launched() {
    // Shown first: the desktop maps them while the services below talk to the keyring.
    const bool tray = TrayMenu::available();
    if (tray)
        m_tray->show();
    // Without a tray the window is the only way in. A first start opens it too: the setup
    // guide begins when it comes on screen, and a tray icon alone tells a new user nothing.
    if (!tray || !m_studio->prefs().onboarded)
        bringForward();

    // Before the first dictation: the field it goes to is known from the focus changes before it.
    TextInsertion::followFocus();
    m_studio->startServices();

    m_session = std::make_unique<SessionWatcher>();
    // A dictation is never left recording while the user is away.
    connect(m_session.get(), &SessionWatcher::away, m_studio.get(), &Studio::interrupt);
    connect(m_session.get(), &SessionWatcher::woke, this, &AppDelegate::refreshPermissions);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    refreshPermissions();
            });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_studio->cancel();
        m_studio->discardPending();
    });
}

void AppDelegate::navigate(Page page) {
    m_studio->setPage(page);
    bringForward();
}

void AppDelegate::bringForward() {
    MainView& shown = window();
    shown.show();
    shown.setWindowState((shown.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    shown.raise();
    shown.activateWindow();
}

void AppDelegate::followAppearance() {
    const QString& chosen = m_studio->prefs().appearance;
    if (m_appearance && *m_appearance == chosen)
        return;
    m_appearance = chosen;
    Appearance::apply(chosen);
}

MainView& AppDelegate::window() {
    if (m_window)
        return *m_window;
    m_window = std::make_unique<MainView>(*m_studio);
    m_window->setWindowIcon(BrandMark::icon());
    m_window->installEventFilter(this);
    connect(m_window.get(), &MainView::aboutRequested, this, &AppDelegate::showAbout);
    auto* settings = new QShortcut(QKeySequence(QStringLiteral("Ctrl+,")), m_window.get());
    connect(settings, &QShortcut::activated, this, [this] { navigate(Page::settings); });
    return *m_window;
}

void AppDelegate::refreshPermissions() {
    m_studio->setPermissionRevision(m_studio->permissionRevision() + 1);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::Close) {
        // Closing the window keeps the tray item, unless the user asked for the app to end with
        // its window; a dictation in progress keeps it alive either way.
        if (!m_studio->prefs().keepsInMenuBar() && m_studio->phase() == Phase::idle)
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::showAbout() {
    // One window, made when first asked for and kept, so asking again brings it forward.
    if (!m_about)
        m_about = std::make_unique<AboutView>(*m_studio);
    m_about->show();
    m_about->setWindowState(m_about->windowState() & ~Qt::WindowMinimized);
    m_about->raise();
    m_about->activateWindow();
}
