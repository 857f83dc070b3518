#pragma once

#include "platform/ShortcutKeys.h"

// Where the desktop offers no global shortcut service (sway and other wlroots compositors): the
// compositor binds the keys to `parlino --start` / `--stop` in its own configuration, and
// Parlino hears no key. Registering records the user's choice, so the shortcuts page can show
// the lines to add; any combination the compositor can name is taken.
class DesktopBindings final : public ShortcutKeys {
public:
    void setChange(std::function<void(bool down)>) override {}
    bool registerShortcut(quint32 code, quint32 modifiers) override;
    std::optional<quint32> registeredCode() const override { return m_code; }
    std::optional<quint32> registeredModifiers() const override { return m_modifiers; }
    void clearPressed() override {}
    bool deliversKeys() const override { return false; }

private:
    std::optional<quint32> m_code;
    std::optional<quint32> m_modifiers;
};
