/*
 * Builds the page for the global shortcut and its behaviour, and keeps it in step with Studio. The
 * constructor creates the widgets, ties the switches and the slider to the preferences through
 * Binding, and fixes the tab order. The behaviour buttons write their choice through
 * Studio::change(). refresh() is the single place that reads state back: it sets the texts,
 * decides which notes are visible and marks the current mode. It runs on changes to preferences,
 * phase, registration and trigger, and it needs makeBehavior() to have run, because m_modes is
 * null until then.
 */
#include "ui/pages/ShortcutsView.h"

#include "platform/common/KeySymbols.h"
#include "studio/Studio.h"
#include "ui/views/ShortcutPicker.h"
#include "ui/widgets/Binding.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/SectionBox.h"
#include "ui/widgets/SegmentedControl.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The double-tap interval moves in steps of 50 ms from 0.2 to 0.8 s.
constexpr double step = 0.05;

// Converts the stored seconds to a slider position: 0.4 s / 0.05 gives 8, which is also the
// position when nothing is stored. Rounding matters, since such a quotient can land just below the
// whole number and a plain cast would then lose a step.
int intervalSteps(const Preferences& prefs) {
    return int(std::lround(prefs.doubleTapInterval.value_or(0.4) / step));
}

} // namespace

ShortcutsView::ShortcutsView(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_section(new SectionBox(QString(), this)),
      m_picker(new ShortcutPicker(studio, m_section)), m_failure(new QLabel(m_section)),
      m_trigger(new QLabel(m_section)), m_desktopNote(new QLabel(m_section)),
      m_bindingLines(new QLabel(m_section)), m_behaviorLabel(new QLabel(m_section)),
      m_modes(nullptr), m_interval(new QWidget(m_section)), m_intervalLabel(new QLabel(m_interval)),
      m_slider(new QSlider(Qt::Horizontal, m_interval)), m_milliseconds(new QLabel(m_interval)),
      m_sounds(new QCheckBox(m_section)), m_haptics(new QCheckBox(m_section)),
      m_autoInsert(new QCheckBox(m_section)), m_keepTranscript(new QCheckBox(m_section)),
      m_caption(new QLabel(m_section)) {
    setObjectName(QStringLiteral("shortcutsView"));
    m_section->setObjectName(QStringLiteral("shortcutSection"));
    m_failure->setObjectName(QStringLiteral("registrationFailure"));
    m_failure->setWordWrap(true);
    PageStyle::makeWarning(m_failure);
    m_trigger->setObjectName(QStringLiteral("desktopTrigger"));
    // The trigger text comes from outside the page, so plain text keeps characters such as < from
    // being read as markup.
    m_trigger->setTextFormat(Qt::PlainText);
    PageStyle::makeSecondary(m_trigger);
    m_desktopNote->setObjectName(QStringLiteral("desktopBindingNote"));
    m_desktopNote->setWordWrap(true);
    m_bindingLines->setObjectName(QStringLiteral("desktopBindingLines"));
    m_bindingLines->setTextFormat(Qt::PlainText);
    m_bindingLines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Copied into the compositor's configuration.
    m_bindingLines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_caption->setObjectName(QStringLiteral("shortcutCaption"));
    m_caption->setWordWrap(true);
    m_caption->setFont(PageStyle::font(this, PageStyle::TextStyle::caption));
    PageStyle::makeSecondary(m_caption);

    m_slider->setObjectName(QStringLiteral("doubleTapInterval"));
    // 0.2 / 0.05 is 4 and 0.8 / 0.05 is 16, so the slider runs over positions 4 to 16.
    m_slider->setRange(int(std::lround(0.2 / step)), int(std::lround(0.8 / step)));
    // Two steps make a page jump of 100 ms.
    m_slider->setPageStep(2);
    m_milliseconds->setObjectName(QStringLiteral("doubleTapMilliseconds"));
    // Reserves room for a three-digit value, so the slider beside it does not change width as the
    // number changes.
    m_milliseconds->setMinimumWidth(m_milliseconds->fontMetrics().horizontalAdvance("800 ms"));
    m_intervalLabel->setBuddy(m_slider);
    auto* intervalRow = new QHBoxLayout(m_interval);
    intervalRow->setContentsMargins(0, 0, 0, 0);
    intervalRow->addWidget(m_intervalLabel);
    intervalRow->addWidget(m_slider, 1);
    intervalRow->addWidget(m_milliseconds);
    // The setter reverses intervalSteps(): position 8 is stored as 8 * 0.05 = 0.4 s. Both
    // directions must use the same step, or the slider would jump after each change.
    Binding::slider(m_slider, m_studio, &intervalSteps,
                    [](Preferences& prefs, int steps) { prefs.doubleTapInterval = steps * step; });

    m_sounds->setObjectName(QStringLiteral("soundFeedback"));
    m_haptics->setObjectName(QStringLiteral("haptics"));
    m_autoInsert->setObjectName(QStringLiteral("autoInsert"));
    m_keepTranscript->setObjectName(QStringLiteral("copyOnEditFailure"));
    Binding::check(
        m_sounds, m_studio, [](const Preferences& prefs) { return prefs.soundsOn(); },
        [](Preferences& prefs, bool on) { prefs.soundFeedback = on; });
    Binding::check(
        m_haptics, m_studio, [](const Preferences& prefs) { return prefs.hapticsOn(); },
        [](Preferences& prefs, bool on) { prefs.haptics = on; });
    Binding::check(
        m_autoInsert, m_studio, [](const Preferences& prefs) { return prefs.autoInsertOn(); },
        [](Preferences& prefs, bool on) { prefs.autoInsert = on; });
    Binding::check(
        m_keepTranscript, m_studio,
        [](const Preferences& prefs) { return prefs.copiesOnEditFailure(); },
        [](Preferences& prefs, bool on) { prefs.copyOnEditFailure = on; });
    // No Linux desktop has a haptic device: the choice is kept, but cannot be made here.
    m_haptics->setEnabled(false);

    QVBoxLayout* body = m_section->body();
    body->addWidget(m_picker);
    body->addWidget(m_failure);
    body->addWidget(m_trigger);
    body->addWidget(m_desktopNote);
    body->addWidget(m_bindingLines);
    // makeBehavior() assigns m_modes, so it must run before the tab order below and before
    // refresh(), which both use that pointer.
    body->addWidget(makeBehavior());
    body->addWidget(m_interval);
    for (QCheckBox* box : {m_sounds, m_haptics, m_autoInsert, m_keepTranscript})
        body->addWidget(box);
    body->addWidget(m_caption);

    // Tab follows the reading order: the behaviour buttons were made after the switches.
    QList<QWidget*> order;
    for (QAbstractButton* segment : m_modes->segments())
        order << segment;
    order << m_slider << m_sounds << m_haptics << m_autoInsert << m_keepTranscript;
    // setTabOrder() links one pair at a time. Walking the list from the front chains the three
    // mode buttons, the slider and the four switches, as each call starts from the widget the
    // previous one placed.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->addWidget(m_section);
    column->addStretch(1);

    for (auto signal : {&Studio::prefsChanged, &Studio::phaseChanged, &Studio::shortcutOKChanged,
                        &Studio::shortcutTriggerChanged})
        connect(&m_studio, signal, this, &ShortcutsView::refresh);
    refresh();
}

// Builds the labelled row of mode buttons and sets m_modes on the way. The integer value of each
// ShortcutMode doubles as its segment id, so the id that chosen reports can be cast straight back
// to the enum, and refresh() uses the same ids to address the segments.
QWidget* ShortcutsView::makeBehavior() {
    auto* row = new QWidget(m_section);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_behaviorLabel);
    layout->addSpacing(12);
    m_modes = new SegmentedControl(row);
    for (const ShortcutMode mode :
         {ShortcutMode::hold, ShortcutMode::handsFree, ShortcutMode::toggle})
        m_modes->addSegment(int(mode), QStringLiteral("mode-") + rawValue(mode));
    layout->addWidget(m_modes);
    layout->addStretch(1);
    // Taking the first segment requires the loop above to have added one.
    m_behaviorLabel->setBuddy(m_modes->segments().first());
    // Only the preference is written here. The marked segment is set by refresh(), so a mode
    // changed elsewhere shows up in the same way.
    connect(m_modes, &SegmentedControl::chosen, this, [this](int id) {
        m_studio.change([id](Preferences& prefs) { prefs.shortcutMode = ShortcutMode(id); });
    });
    return row;
}

void ShortcutsView::refresh() {
    const Preferences& prefs = m_studio.prefs();
    // The whole section can be used only in the idle phase, so the shortcut cannot be changed here
    // while work is in progress. Enabling it again does not enable m_haptics, because Qt keeps a
    // child disabled once it was disabled explicitly.
    m_section->setEnabled(m_studio.phase() == Phase::idle);
    m_section->setHeading(m_studio.text("Global shortcut", "Globální zkratka"));
    m_failure->setText(m_studio.text("Shortcut registration failed. Choose another combination.",
                                     "Registrace zkratky selhala. Zvolte jinou kombinaci."));
    // Where the compositor binds the keys, Parlino holds no shortcut, and that is no failure.
    const bool inDesktop = m_studio.shortcutInDesktop();
    // The warning needs both conditions: registration is not OK and the desktop does not bind the
    // keys itself.
    m_failure->setVisible(!m_studio.shortcutOK() && !inDesktop);
    const QString trigger = m_studio.shortcutTrigger();
    // A shortcut can be registered without a name for its trigger. The line is then hidden, as its
    // sentence would have nothing in place of %1.
    m_trigger->setVisible(m_studio.shortcutOK() && !trigger.isEmpty());
    m_trigger->setText(
        m_studio.text("Your desktop has bound it to %1.", "Prostředí ji přiřadilo ke klávesám %1.")
            .arg(trigger));
    // The result is empty when the key combination has no form for the compositor's configuration.
    // The note and the lines are then both hidden, even where the desktop does the binding, since
    // there would be nothing to copy.
    const std::optional<QString> keys = KeySymbols::swayKeys(prefs.keyCode, prefs.modifiers);
    m_desktopNote->setVisible(inDesktop && keys);
    m_bindingLines->setVisible(inDesktop && keys);
    m_desktopNote->setText(m_studio.text(
        "Your desktop offers no global shortcuts to applications. Bind the shortcut to "
        "Parlino's commands in your compositor's configuration (for sway, "
        "~/.config/sway/config) with these lines, then reload it:",
        "Vaše prostředí nenabízí aplikacím globální zkratky. Přiřaďte zkratku příkazům "
        "Parlina v konfiguraci kompozitoru (u sway ~/.config/sway/config) těmito řádky a "
        "konfiguraci znovu načtěte:"));
    // A toggle needs the press alone; holding needs the release too.
    m_bindingLines->setText((prefs.mode() == ShortcutMode::toggle
                                 ? QStringLiteral("bindsym --no-repeat %1 exec parlino --toggle")
                                 : QStringLiteral("bindsym --no-repeat %1 exec parlino --start\n"
                                                  "bindsym --release %1 exec parlino --stop"))
                                .arg(keys.value_or(QString())));

    m_behaviorLabel->setText(m_studio.text("Behavior", "Chování"));
    const QString titles[] = {m_studio.text("Hold", "Podržet"),
                              m_studio.text("Hold or double-tap", "Podržet nebo 2×"),
                              m_studio.text("Toggle", "Přepínač")};
    // Runs parallel to titles: entry i of one belongs to entry i of the other, so a reordering
    // must touch both arrays.
    const ShortcutMode modes[] = {ShortcutMode::hold, ShortcutMode::handsFree,
                                  ShortcutMode::toggle};
    for (int i = 0; i < 3; ++i) {
        m_modes->setText(int(modes[i]), titles[i]);
        // A segment read out alone would say just "Hold"; with the prefix it becomes "Behavior:
        // Hold".
        m_modes->segment(int(modes[i]))
            ->setAccessibleName(m_behaviorLabel->text() + QStringLiteral(": ") + titles[i]);
    }
    m_modes->setCurrent(int(prefs.mode()));

    m_interval->setVisible(prefs.shortcutMode == ShortcutMode::handsFree);
    m_intervalLabel->setText(m_studio.text("Double-tap interval", "Interval dvojstisku"));
    m_slider->setAccessibleName(m_intervalLabel->text());
    // Shows seconds as whole milliseconds, for example 0.35 as "350 ms". The 0.4 fallback repeats
    // the one in intervalSteps(); if only one were changed, the label and the slider would
    // disagree while no interval is stored.
    m_milliseconds->setText(
        QString::number(std::lround(prefs.doubleTapInterval.value_or(0.4) * 1000)) +
        QStringLiteral(" ms"));

    m_sounds->setText(m_studio.text("Start and stop sounds", "Zvuk při zahájení a ukončení"));
    m_haptics->setText(m_studio.text("Haptic feedback", "Haptická odezva"));
    m_haptics->setToolTip(m_studio.text("This computer has no haptic feedback device.",
                                        "Tento počítač nemá zařízení pro haptickou odezvu."));
    // Repeats the tooltip for assistive technology, so the reason for the disabled switch is not
    // available to the mouse alone.
    m_haptics->setAccessibleDescription(m_haptics->toolTip());
    m_autoInsert->setText(m_studio.text("Insert text automatically", "Automaticky vložit text"));
    m_keepTranscript->setText(m_studio.text("Keep transcript in the app if editing fails",
                                            "Při chybě korekce ponechat přepis v aplikaci"));
    m_caption->setText(m_studio.text(
        "Press and release a left or right modifier, or hold it and press another key.",
        "Stiskněte a uvolněte levý nebo pravý modifikátor, případně ho podržte a přidejte "
        "klávesu."));
}
