#pragma once

#include "platform/ShortcutKeys.h"

#include <QObject>

#include <memory>

class QSocketNotifier;
struct _XDisplay;
union _XEvent;

// The global dictation shortcut on X11, on a connection of its own. A key combination is a
// passive key grab on the root window (with every Num Lock / Caps Lock variant); a side modifier
// used alone is watched through XInput2 raw key events, which observe without grabbing. Keys this
// process fakes itself (SyntheticInput) are never taken for the shortcut. Without an X server
// every registration fails.
class ShortcutManager final : public QObject, public ShortcutKeys {
    Q_OBJECT

public:
    explicit ShortcutManager(QObject* parent = nullptr);
    ~ShortcutManager() override;

    void setChange(std::function<void(bool down)> change) override;
    bool registerShortcut(quint32 code, quint32 modifiers) override;
    std::optional<quint32> registeredCode() const override { return code; }
    std::optional<quint32> registeredModifiers() const override { return modifiers; }
    void clearPressed() override { pressed = false; }

private:
    struct Grab {
        unsigned keycode;
        unsigned mask;    // X modifier mask, lock keys excluded
        unsigned numLock; // the Num Lock mask when it was grabbed
    };

    bool registerCombination(quint32 code, quint32 modifiers);
    bool registerSideModifier(quint32 code);
    bool grab(const Grab& combination);
    void ungrab(const Grab& combination);
    bool watchRawKeys(bool on);
    void dispatch();
    // The shortcut's new state when the event is a press or release of it.
    std::optional<bool> keyChange(_XEvent& event) const;
    void report(bool down);

    struct DisplayDeleter {
        void operator()(_XDisplay* display) const;
    };
    std::unique_ptr<_XDisplay, DisplayDeleter> display;
    std::unique_ptr<QSocketNotifier> notifier;
    int xinputOpcode = -1; // -1 when the server has no XInput 2.2

    std::function<void(bool)> change;
    bool pressed = false;
    std::optional<Grab> grabbed;        // key-combination mode
    std::optional<unsigned> watchedKey; // modifier-only mode: the modifier's X keycode
    std::optional<quint32> code;
    std::optional<quint32> modifiers;
};
