#pragma once

#include "platform/common/SideModifier.h"

#include <QSet>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class Studio;

// Shows the dictation shortcut and captures a new one from the keyboard inside the window: a
// combination with Ctrl, Alt, Shift or Super, or one left- or right-hand modifier pressed and
// released alone. The controller registers it; while capturing it ignores the registered
// shortcut. Presets offer the usual choices.
class ShortcutPicker : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutPicker(Studio& studio, QWidget* parent = nullptr);
    ~ShortcutPicker() override;

    void listen();
    void stop();
    bool capturing() const { return m_capturing; }
    // Registers the shortcut through the controller; capturing ends when it succeeds.
    bool select(quint32 code, quint32 modifiers, const QString& name);

    // The stored modifier mask of the held Qt modifiers: Ctrl 0x1000, Alt 0x800, Shift 0x200,
    // Super 0x100.
    static quint32 mask(Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void capture(const QKeyEvent* event);
    void refresh();
    void addPresets(QMenu* menu);
    void setError(const QString& error);

    Studio& m_studio;
    bool m_capturing = false;
    std::optional<SideModifier> m_pending;
    QSet<int> m_heldSides; // side modifiers down now, by stored code
    QString m_error;
    QString m_menuLanguage;
    QLabel* m_name;
    QToolButton* m_presets;
    QPushButton* m_change;
    QLabel* m_pendingLabel;
    QPushButton* m_allow;
    QLabel* m_errorLabel;
};
