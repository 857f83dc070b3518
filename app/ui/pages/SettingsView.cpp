/*
 * Builds the general settings page: a grid of pickers, two switches, two guide buttons, the
 * permissions and an updates card. Widgets are created without texts, and refresh() sets all
 * wording and the login switch from the current state of Studio. It runs once at the end of
 * construction and then on changes to the preferences, the login state or its pending approval.
 * The updates card takes one of two forms, decided by makeUpdates() during construction.
 */
#include "ui/pages/SettingsView.h"

#include "studio/Studio.h"
#include "ui/views/LanguagePicker.h"
#include "ui/views/MicrophonePicker.h"
#include "ui/views/PermissionView.h"
#include "ui/widgets/Binding.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/SectionBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

SettingsView::SettingsView(Studio& studio, Documents documents, std::function<void()> openGuide,
                           QWidget* parent)
    : QWidget(parent), m_studio(studio), m_documents(std::move(documents)),
      m_general(new SectionBox(QString(), this)), m_languageLabel(new QLabel(m_general)),
      m_microphoneLabel(new QLabel(m_general)),
      // Made in reading order, which Tab follows.
      m_language(new LanguagePicker(studio, m_general)),
      m_microphone(new MicrophonePicker(studio, m_general)), m_keepInTray(new QCheckBox(m_general)),
      m_login(new QCheckBox(m_general)), m_guide(new QPushButton(m_general)),
      m_userGuide(new QPushButton(m_general)), m_updates(new SectionBox(QString(), this)) {
    setObjectName(QStringLiteral("settingsView"));
    m_general->setObjectName(QStringLiteral("generalSection"));
    m_updates->setObjectName(QStringLiteral("updatesSection"));
    m_keepInTray->setObjectName(QStringLiteral("keepInTray"));
    m_login->setObjectName(QStringLiteral("launchAtLogin"));
    m_guide->setObjectName(QStringLiteral("openGuide"));
    m_userGuide->setObjectName(QStringLiteral("userGuide"));

    m_languageLabel->setBuddy(m_language);
    m_microphoneLabel->setBuddy(m_microphone);
    // Labels on the left, their controls lined up on the right.
    auto* choices = new QGridLayout;
    // Column 1 holds no widget. As the only stretching column it takes up the spare width, which
    // pushes the controls in column 2 to the right edge while the labels stay in column 0.
    choices->setColumnStretch(1, 1);
    choices->addWidget(m_languageLabel, 0, 0);
    choices->addWidget(m_language, 0, 2);
    choices->addWidget(m_microphoneLabel, 1, 0);
    choices->addWidget(m_microphone, 1, 2);

    Binding::check(
        m_keepInTray, m_studio, [](const Preferences& prefs) { return prefs.keepsInMenuBar(); },
        [](Preferences& prefs, bool on) { prefs.keepInMenuBar = on; });
    // The switch shows what the desktop has registered; a refused change leaves it as it was.
    connect(m_login, &QCheckBox::toggled, this, [this](bool on) {
        // The check box has already flipped when this runs. refresh() then reads the state back
        // from Studio, so if the change did not take effect the box returns to its former
        // position, even when no signal arrives.
        m_studio.loginChange(on);
        refresh();
    });
    connect(m_guide, &QPushButton::clicked, this, std::move(openGuide));
    // The language is looked up on each click, so the guide follows a language change made while
    // the page is open.
    connect(m_userGuide, &QPushButton::clicked, this,
            [this] { m_documents.open(QStringLiteral("Guide"), m_studio.prefs().language); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_guide);
    buttons->addWidget(m_userGuide);
    buttons->addStretch(1);
    QVBoxLayout* body = m_general->body();
    body->addLayout(choices);
    body->addWidget(m_keepInTray);
    body->addWidget(m_login);
    body->addLayout(buttons);

    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->addWidget(m_general);
    column->addWidget(new PermissionView(m_studio, this));
    column->addWidget(m_updates);
    // Has to come before the first refresh(), which writes the text of whichever widget
    // makeUpdates() created.
    m_updates->body()->addWidget(makeUpdates());
    column->addStretch(1);

    // One loop can serve the three signals because their member pointers share one type; a signal
    // with other parameters would need its own connect.
    for (auto signal :
         {&Studio::prefsChanged, &Studio::loginChanged, &Studio::loginNeedsApprovalChanged})
        connect(&m_studio, signal, this, &SettingsView::refresh);
    refresh();
}

// Returns the content of the updates card and sets exactly one of m_check and m_noChannel. The
// other stays null, which is how refresh() knows which text to write. The updater is asked only
// here, so a channel configured later does not change a page that already exists.
QWidget* SettingsView::makeUpdates() {
    if (m_studio.updater().configured()) {
        m_check = new QPushButton(m_updates);
        m_check->setObjectName(QStringLiteral("checkForUpdates"));
        connect(m_check, &QPushButton::clicked, this,
                [this] { m_studio.updater().checkForUpdates(); });
        // The wrapper row with its stretch keeps the button at its natural width on the left.
        auto* row = new QWidget(m_updates);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_check);
        layout->addStretch(1);
        return row;
    }
    m_noChannel = new QLabel(m_updates);
    m_noChannel->setObjectName(QStringLiteral("noUpdateChannel"));
    m_noChannel->setWordWrap(true);
    PageStyle::makeSecondary(m_noChannel);
    return m_noChannel;
}

void SettingsView::refresh() {
    m_general->setHeading(m_studio.text("General", "Obecné"));
    m_languageLabel->setText(m_studio.text("Interface language", "Jazyk rozhraní"));
    m_microphoneLabel->setText(m_studio.text("Microphone", "Mikrofon"));
    m_keepInTray->setText(m_studio.text("Keep in the tray after closing the window",
                                        "Po zavření okna ponechat v oznamovací oblasti"));
    m_login->setText(m_studio.text("Launch at login", "Spustit při přihlášení"));
    {
        // Without the blocker, setChecked() would emit toggled whenever the value differs. The
        // handler would then call loginChange() as if the user had clicked, and refresh() again
        // from within itself.
        const QSignalBlocker quiet(m_login);
        // A registration that still awaits approval counts as on: with login() false and
        // loginNeedsApproval() true the box is checked, so the user's request stays visible.
        m_login->setChecked(m_studio.login() || m_studio.loginNeedsApproval());
    }
    m_guide->setText(m_studio.text("Open setup guide", "Otevřít průvodce"));
    m_userGuide->setText(m_studio.text("User guide", "Uživatelská příručka"));

    m_updates->setHeading(m_studio.text("Updates", "Aktualizace"));
    if (m_check)
        m_check->setText(m_studio.text("Check for updates", "Zkontrolovat aktualizace"));
    if (m_noChannel)
        m_noChannel->setText(
            m_studio.text("This local build has no signed update channel configured.",
                          "Toto lokální sestavení nemá připojený podepsaný kanál aktualizací."));
}
