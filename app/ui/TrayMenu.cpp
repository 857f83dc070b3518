#include "ui/TrayMenu.h"

#include "studio/Studio.h"
#include "ui/overlay/VoiceGlyph.h"
#include "ui/widgets/BrandMark.h"

#include <QActionGroup>

TrayMenu::TrayMenu(Studio& studio, QObject* parent) : QObject(parent), m_studio(studio) {
    m_menu.setObjectName(QStringLiteral("trayMenu"));
    m_icon.setContextMenu(&m_menu);
    m_icon.setToolTip(QStringLiteral("Parlino"));
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayMenu::rebuild);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger)
                    emit navigate(Page::dashboard);
            });
    // Deferred: a change may come from one of the menu's own actions, which must outlive it.
    for (auto changed : {&Studio::phaseChanged, &Studio::prefsChanged, &Studio::connectedChanged})
        connect(&m_studio, changed, this, &TrayMenu::rebuild, Qt::QueuedConnection);
    connect(&m_studio, &Studio::phaseChanged, this, &TrayMenu::updateIcon);
    updateIcon();
    rebuild();
}

void TrayMenu::updateIcon() {
    m_icon.setIcon(m_studio.phase() == Phase::recording
                       ? VoiceGlyph::tinted(QColor(0xe5, 0x39, 0x35))
                       : BrandMark::icon());
}

void TrayMenu::rebuild() {
    const auto say = [this](const char* en, const char* cs) { return m_studio.text(en, cs); };
    const Phase phase = m_studio.phase();
    m_menu.clear();

    const bool recording = phase == Phase::recording;
    QAction* dictate = m_menu.addAction(recording ? say("Finish dictation", "Dokončit diktování")
                                                  : say("Start dictation", "Spustit diktování"));
    dictate->setObjectName(QStringLiteral("dictate"));
    dictate->setEnabled(m_studio.connected() && (phase == Phase::idle || recording));
    connect(dictate, &QAction::triggered, this, [this] {
        if (m_studio.phase() == Phase::recording)
            m_studio.finish();
        else
            m_studio.startRecording(false, false);
    });
    if (phase != Phase::idle) {
        QAction* cancel = m_menu.addAction(say("Cancel", "Zrušit"));
        cancel->setObjectName(QStringLiteral("cancel"));
        connect(cancel, &QAction::triggered, this, [this] { m_studio.cancel(); });
    }
    m_menu.addSeparator();

    connect(m_menu.addAction(say("Open Parlino", "Otevřít Parlino")), &QAction::triggered, this,
            [this] { emit navigate(Page::dashboard); });

    QMenu* styles = m_menu.addMenu(say("Writing style", "Styl přepisu"));
    auto* group = new QActionGroup(styles);
    for (Style style : allCases<Style>()) {
        QAction* item = styles->addAction(m_studio.styleName(style));
        item->setCheckable(true);
        item->setChecked(m_studio.prefs().style == style);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, style] {
            m_studio.change([style](Preferences& prefs) { prefs.style = style; });
        });
    }

    connect(m_menu.addAction(say("Check API connection", "Ověřit API připojení")),
            &QAction::triggered, this, [this] {
                emit navigate(Page::models);
                m_studio.verify(QString(), std::nullopt, true);
            });
    connect(m_menu.addAction(say("History", "Historie")), &QAction::triggered, this,
            [this] { emit navigate(Page::history); });
    connect(m_menu.addAction(say("Settings", "Nastavení")), &QAction::triggered, this,
            [this] { emit navigate(Page::settings); });
    m_menu.addSeparator();
    connect(m_menu.addAction(say("Quit Parlino", "Ukončit Parlino")), &QAction::triggered, this,
            &TrayMenu::quitRequested);
}
