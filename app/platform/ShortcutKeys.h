#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// The system-wide dictation shortcut. Key codes and modifier masks are the stored, portable
// values (Space = 49; Command 0x100, Shift 0x200, Option 0x800, Control 0x1000; a mask of 0 is a
// side modifier used alone); each backend translates them.
class ShortcutKeys {
public:
    virtual ~ShortcutKeys() = default;

    // Called with true when the shortcut goes down and false when it goes up; main thread.
    virtual void setChange(std::function<void(bool down)> change) = 0;
    // Makes the shortcut the active one; on failure the previous one stays active.
    virtual bool registerShortcut(quint32 code, quint32 modifiers) = 0;
    virtual std::optional<quint32> registeredCode() const = 0;
    virtual std::optional<quint32> registeredModifiers() const = 0;
    // Forgets that the shortcut is down, so a release that will never come is not awaited.
    virtual void clearPressed() = 0;
    // False where the desktop offers no global shortcut service and binds the keys to Parlino's
    // commands in its own configuration: registering then only records the user's choice.
    virtual bool deliversKeys() const { return true; }
    // The desktop's own name for the registered shortcut, when it reports one.
    virtual QString triggerName() const { return {}; }
    // Called when the desktop renames the shortcut (the user bound other keys in its settings).
    virtual void setTriggerChange(std::function<void()>) {}
};
