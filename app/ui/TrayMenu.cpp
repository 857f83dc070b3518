/*
 * Offers dictation, writing styles and ways into the pages from the system tray. Commands go
 * straight to the studio or its updater, or out as navigate() and quitRequested() for the owner to
 * act on. A click does not update the menu itself: the studio changes, its signals call refresh(),
 * and refresh() reads the phase, preferences and connection back into the items. The constructor
 * creates the actions without text, so refresh() may run only once they exist.
 */
#include "ui/TrayMenu.h"

#include "studio/Studio.h"
#include "ui/overlay/VoiceGlyph.h"
#include "ui/widgets/BrandMark.h"

#include <QActionGroup>

TrayMenu::TrayMenu(Studio& studio, QObject* parent) : QObject(parent), m_studio(studio) {
    m_menu.setObjectName(QStringLiteral("trayMenu"));
    m_icon.setContextMenu(&m_menu);

    m_dictate = m_menu.addAction(QString());
    m_dictate->setObjectName(QStringLiteral("dictate"));
    // The phase is read at the click, not taken from the label, so the command fits the studio's
    // state even if the label lags behind.
    connect(m_dictate, &QAction::triggered, this, [this] {
        if (m_studio.phase() == Phase::recording)
            m_studio.finish();
        else
            m_studio.startRecording();
    });
    m_cancel = m_menu.addAction(QString());
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QAction::triggered, this, [this] { m_studio.cancel(); });
    m_menu.addSeparator();

    m_open = m_menu.addAction(QString());
    connect(m_open, &QAction::triggered, this, [this] { emit navigate(Page::dashboard); });

    m_styles = m_menu.addMenu(QString());
    m_styles->setObjectName(QStringLiteral("styles"));
    // Action groups are exclusive by default, so checking one style unchecks the previous one.
    auto* group = new QActionGroup(m_styles);
    for (Style style : allCases<Style>()) {
        QAction* item = m_styles->addAction(QString());
        item->setCheckable(true);
        group->addAction(item);
        m_styleItems << item;
        // The triggered signal comes from a user's choice and not from setChecked(), so the
        // checkmarks set in refresh() do not write the preference back.
        connect(item, &QAction::triggered, this, [this, style] {
            m_studio.change([style](Preferences& prefs) { prefs.style = style; });
        });
    }

    m_check = m_menu.addAction(QString());
    connect(m_check, &QAction::triggered, this, [this] {
        emit navigate(Page::models);
        m_studio.verify(QString(), std::nullopt, true);
    });
    m_history = m_menu.addAction(QString());
    connect(m_history, &QAction::triggered, this, [this] { emit navigate(Page::history); });
    m_settings = m_menu.addAction(QString());
    connect(m_settings, &QAction::triggered, this, [this] { emit navigate(Page::settings); });
    // Only a build with an update channel has the command at all.
    if (m_studio.updater().configured()) {
        m_updates = m_menu.addAction(QString());
        m_updates->setObjectName(QStringLiteral("checkForUpdates"));
        connect(m_updates, &QAction::triggered, this,
                [this] { m_studio.updater().checkForUpdates(); });
    }
    m_menu.addSeparator();
    m_quit = m_menu.addAction(QString());
    connect(m_quit, &QAction::triggered, this, &TrayMenu::quitRequested);

    // Covers whatever changed without one of the studio signals connected below.
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayMenu::refresh);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Trigger is a plain click; the context menu opens by itself through
                // setContextMenu().
                if (why == QSystemTrayIcon::Trigger)
                    emit navigate(Page::dashboard);
            });
    // The braced list deduces a single pointer type, so a signal with a different signature needs
    // its own connect.
    for (auto changed : {&Studio::phaseChanged, &Studio::prefsChanged, &Studio::connectedChanged,
                         &Studio::storageLockedChanged})
        connect(&m_studio, changed, this, &TrayMenu::refresh);
    connect(&m_studio, &Studio::phaseChanged, this, &TrayMenu::updateIcon);
    updateIcon();
    refresh();
}

void TrayMenu::updateIcon() {
    m_icon.setIcon(m_studio.phase() == Phase::recording
                       ? VoiceGlyph::tinted(QColor(0xe5, 0x39, 0x35))
                       : BrandMark::icon());
}

// Setters of an equal value change nothing, so a settings change that shows nothing new (a
// keystroke in the custom instructions) leaves the menu as it is.
void TrayMenu::refresh() {
    const auto say = [this](const char* en, const char* cs) { return m_studio.text(en, cs); };
    const Phase phase = m_studio.phase();
    const bool recording = phase == Phase::recording;

    m_dictate->setText(recording ? say("Finish dictation", "Dokončit diktování")
                                 : say("Start dictation", "Spustit diktování"));
    // Usable to start when idle and to finish while recording. In any other phase a click would
    // call startRecording(), so the item is disabled; without a connection it is disabled in every
    // phase.
    m_dictate->setEnabled(m_studio.connected() && (phase == Phase::idle || recording));
    m_cancel->setText(say("Cancel", "Zrušit"));
    m_cancel->setVisible(phase != Phase::idle);
    m_open->setText(say("Open Parlino", "Otevřít Parlino"));
    m_styles->setTitle(say("Writing style", "Styl přepisu"));
    qsizetype item = 0;
    // Walks the styles in the order the constructor used, which is what lets the index match each
    // action to its style.
    for (Style style : allCases<Style>()) {
        m_styleItems[item]->setText(m_studio.styleName(style));
        m_styleItems[item++]->setChecked(m_studio.prefs().style == style);
    }
    m_check->setText(say("Check API connection", "Ověřit API připojení"));
    m_history->setText(say("History", "Historie"));
    m_settings->setText(say("Settings", "Nastavení"));
    // Null when the updater was not configured at construction and the command was not added.
    if (m_updates)
        m_updates->setText(say("Check for Updates…", "Zkontrolovat aktualizace…"));
    m_quit->setText(say("Quit Parlino", "Ukončit Parlino"));

    // Settings changes live in memory only while stored data cannot be read; the tray is where
    // a user without the window open can see that.
    const QString warning = m_studio.storageWarning();
    const QString tip =
        warning.isEmpty() ? QStringLiteral("Parlino") : QStringLiteral("Parlino\n") + warning;
    if (m_icon.toolTip() != tip)
        m_icon.setToolTip(tip);
}
