/*
 * Displays the current dictation shortcut and replaces it with a preset or with keys pressed in
 * the window. listen() installs an application-wide event filter and tells the controller that a
 * shortcut is being edited; eventFilter() then passes key events to capture(), which ends in
 * select(), an error or stop(). stop() undoes what listen() set up and is reached from success,
 * Escape, the Cancel button, loss of focus, hiding, or the controller ending the edit. refresh()
 * redraws the widgets from the members and the preferences.
 */
#include "ui/views/ShortcutPicker.h"

#include "platform/common/KeyTable.h"
#include "platform/common/ShortcutNames.h"
#include "studio/Studio.h"
#include "ui/widgets/PageStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Compared with the code stored in the key table, not with a Qt key or a native scan code.
constexpr quint32 escapeCode = 53;

// A shortcut in the form select() takes: a stored key code and a mask built from the bits of
// mask().
struct Preset {
    quint32 code;
    quint32 modifiers;
};
// The masks combine those bits: 0x800 is Alt, 0x1200 is Ctrl with Shift, and 0x1800 is Ctrl with
// Alt. A mask of 0 marks a modifier key used alone, which addPresets() gives a translated title.
constexpr Preset presets[] = {{54, 0}, {49, 0x800}, {49, 0x1200}, {49, 0x1800}};

QLabel* monospaced(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Key names are shown literally; with automatic detection a text resembling markup could be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return label;
}

} // namespace

ShortcutPicker::ShortcutPicker(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_name(monospaced(this, "shortcutName")),
      m_presets(new QToolButton(this)), m_change(new QPushButton(this)),
      m_pendingLabel(monospaced(this, "pendingModifier")), m_allow(new QPushButton(this)),
      m_errorLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("shortcutPicker"));
    m_presets->setObjectName(QStringLiteral("shortcutPresets"));
    m_presets->setPopupMode(QToolButton::InstantPopup);
    m_presets->setFocusPolicy(Qt::StrongFocus);
    // Left empty here; the first refresh() fills it.
    m_presets->setMenu(new QMenu(m_presets));
    m_change->setObjectName(QStringLiteral("changeShortcut"));
    m_allow->setObjectName(QStringLiteral("allowAccessibility"));
    m_errorLabel->setObjectName(QStringLiteral("shortcutError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(PageStyle::font(this, PageStyle::TextStyle::callout));
    PageStyle::makeWarning(m_errorLabel);

    auto* row = new QHBoxLayout;
    row->addWidget(m_name, 1);
    row->addWidget(m_presets);
    row->addWidget(m_change);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(m_pendingLabel);
    column->addWidget(m_allow, 0, Qt::AlignLeft);
    column->addWidget(m_errorLabel);

    connect(m_change, &QPushButton::clicked, this, [this] { m_capturing ? stop() : listen(); });
    connect(m_allow, &QPushButton::clicked, this, [this] {
        m_studio.permissions().requestAccessibility();
        m_studio.setPermissionRevision(m_studio.permissionRevision() + 1);
    });
    // stop() clears m_capturing before it tells the controller, so the signal caused by its own
    // call fails this test and does not start a second stop.
    connect(&m_studio, &Studio::editingShortcutChanged, this, [this] {
        if (m_capturing && !m_studio.editingShortcut())
            stop(); // ended elsewhere
    });
    // Another window taking the keyboard (or the application losing it) ends capturing.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (m_capturing && focused != window()->windowHandle())
            stop();
    });
    for (auto signal : {&Studio::prefsChanged, &Studio::permissionRevisionChanged})
        connect(&m_studio, signal, this, &ShortcutPicker::refresh);
    refresh();
}

ShortcutPicker::~ShortcutPicker() {
    if (m_capturing)
        qApp->removeEventFilter(this);
}

// Modifiers outside these four, such as the keypad flag, add nothing. Ctrl with Shift gives 0x1000
// | 0x200 = 0x1200, and 0 means that none of the four is held.
quint32 ShortcutPicker::mask(Qt::KeyboardModifiers modifiers) {
    quint32 mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask |= 0x1000;
    if (modifiers & Qt::AltModifier)
        mask |= 0x800;
    if (modifiers & Qt::ShiftModifier)
        mask |= 0x200;
    if (modifiers & Qt::MetaModifier)
        mask |= 0x100;
    return mask;
}

// The filter sits on the application, because key events go to whichever widget has the focus,
// which need not be the picker. The early return keeps a repeated call from wiping the error or
// announcing the edit again.
void ShortcutPicker::listen() {
    if (m_capturing)
        return;
    m_capturing = true;
    m_error.clear();
    qApp->installEventFilter(this);
    m_studio.setEditingShortcut(true);
    refresh();
}

// Callers need not check whether capturing is on; without it this does nothing. Held and pending
// modifiers are dropped, since their releases will no longer be seen and would otherwise count in
// the next capture.
void ShortcutPicker::stop() {
    if (!m_capturing)
        return;
    m_capturing = false;
    qApp->removeEventFilter(this);
    m_pending.reset();
    m_heldSides.clear();
    m_error.clear();
    m_studio.setEditingShortcut(false);
    refresh();
}

// A refusal leaves the capturing state as it was, so during a capture the user can try another
// combination at once. Presets come here too, without capturing.
bool ShortcutPicker::select(quint32 code, quint32 modifiers, const QString& name) {
    if (m_studio.assign(code, modifiers, name)) {
        stop();
        return true;
    }
    setError(m_studio.text("Could not register this shortcut. Try another combination.",
                           "Zkratku nelze zaregistrovat. Zkuste jinou kombinaci."));
    return false;
}

bool ShortcutPicker::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Qt sends a key event to the native window object before the focus widget. Letting receivers
    // that are not widgets pass means one press is captured once, at the widget, where returning
    // true also keeps it from the parents.
    if (!m_capturing || (type != QEvent::KeyPress && type != QEvent::KeyRelease) ||
        !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    capture(static_cast<const QKeyEvent*>(event));
    return true; // every key is the picker's while it captures
}

void ShortcutPicker::capture(const QKeyEvent* event) {
    // The key's physical position gives its stored code, whatever the layout.
    const auto key = KeyTable::byKeycode(event->nativeScanCode());
    // Accepts Escape by its meaning in the layout or by its position, so a remapped keyboard can
    // still cancel from either key.
    const bool escape = event->key() == Qt::Key_Escape || (key && key->code == escapeCode);
    const std::optional<SideModifier> side = key ? SideModifier::matching(key->code) : std::nullopt;

    if (side) {
        if (event->type() == QEvent::KeyPress) {
            // A held modifier must not become pending again by repeating: after a refused
            // combination, its release would then register it alone.
            if (event->isAutoRepeat())
                return;
            m_heldSides.insert(side->code);
            // This key alone may become the shortcut; a second modifier makes a combination.
            if (m_heldSides.size() == 1)
                m_pending = side;
            else
                m_pending.reset();
        } else {
            m_heldSides.remove(side->code);
            if (m_pending && m_pending->code == side->code) {
                // Copied because select() takes the label by reference and, on success, runs
                // stop(), which resets m_pending while that reference is still in use.
                const SideModifier chosen = *m_pending;
                m_pending.reset();
                if (!select(quint32(chosen.code), 0, chosen.label))
                    refresh();
                return;
            }
        }
        refresh();
        return;
    }
    // Releases of ordinary keys mean nothing here, for instance that of a key already down when
    // capturing began.
    if (event->type() != QEvent::KeyPress)
        return;
    m_pending.reset(); // a side modifier followed by a key is a combination
    // Tested before the modifiers, so Escape cancels even with Ctrl or Alt held and cannot be
    // captured as part of a combination.
    if (escape) {
        stop();
        return;
    }
    // Holding a refused combination down therefore does not ask the controller to register it
    // again with each repeat.
    if (event->isAutoRepeat()) {
        refresh();
        return;
    }
    const quint32 modifiers = mask(event->modifiers());
    // There is no name for a key missing from the table, for a key pressed without modifiers, or
    // where ShortcutNames has none; all three lead to the same hint.
    const std::optional<QString> name =
        key && modifiers ? ShortcutNames::name(key->code, modifiers) : std::nullopt;
    if (!name) {
        setError(m_studio.text("Hold Ctrl, Alt, Shift or Super and press another key.",
                               "Podržte Ctrl, Alt, Shift nebo Super a stiskněte další klávesu."));
        return;
    }
    select(key->code, modifiers, *name);
}

void ShortcutPicker::addPresets(QMenu* menu) {
    for (const Preset& preset : presets) {
        const QString name = ShortcutNames::name(preset.code, preset.modifiers).value_or(QString());
        // Only the menu title is translated; select() still receives the name from ShortcutNames,
        // which is empty if none exists.
        const QString title =
            preset.modifiers == 0 ? m_studio.text("Right Super", "Pravý Super") : name;
        QAction* action = menu->addAction(title);
        // The lambda copies the preset and its name, as both loop variables are gone when the
        // action is triggered.
        connect(action, &QAction::triggered, this,
                [this, preset, name] { select(preset.code, preset.modifiers, name); });
    }
}

void ShortcutPicker::setError(const QString& error) {
    m_error = error;
    refresh();
}

void ShortcutPicker::refresh() {
    const Preferences& prefs = m_studio.prefs();
    m_name->setText(m_capturing ? m_studio.text("Press a combination (Esc cancels)",
                                                "Stiskněte kombinaci (Esc zruší)")
                                : prefs.shortcutName);
    m_name->setAccessibleName(m_studio.text("Dictation shortcut", "Zkratka diktování") +
                              QStringLiteral(": ") + m_name->text());
    m_presets->setText(m_studio.text("Preset shortcuts", "Předvolby zkratek"));
    // Presets are closed off while keys are being captured, so the two ways of choosing do not
    // overlap.
    m_presets->setEnabled(!m_capturing);
    // Rebuilt only for another language: a chosen preset's action is still emitting now.
    QMenu* menu = m_presets->menu();
    // The test for an empty menu covers the first call. Clearing deletes the actions the menu
    // owns, and their connections with them.
    if (m_menuLanguage != prefs.language || menu->isEmpty()) {
        m_menuLanguage = prefs.language;
        menu->clear();
        addPresets(menu);
    }
    m_change->setText(m_capturing ? m_studio.text("Cancel", "Zrušit")
                                  : m_studio.text("Change shortcut", "Změnit zkratku"));
    m_pendingLabel->setText(m_pending ? m_pending->label : QString());
    m_pendingLabel->setVisible(m_capturing && m_pending.has_value());
    m_allow->setText(m_studio.text("Allow Accessibility to dictate in other apps",
                                   "Povolit Zpřístupnění pro diktování v jiných aplikacích"));
    // Offered just for a stored shortcut without modifier bits, that is a lone modifier key, and
    // hidden once accessibility is enabled. A new permission revision runs this check again.
    m_allow->setVisible(prefs.modifiers == 0 && !m_studio.permissions().accessibilityEnabled());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}

void ShortcutPicker::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stop(); // a picker out of sight captures nothing
}
