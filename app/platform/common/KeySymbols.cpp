/*
 * Turns a stored key code and modifier mask into the text by which Wayland desktops name a
 * shortcut. The code leads through the key table to an XKB keycode, and that through a US keymap
 * to a keysym name, which goes behind the names of the held modifiers. Both public spellings share
 * this path and differ only in the modifier names they pick. A step that finds nothing makes the
 * whole result empty.
 */
#include "platform/common/KeySymbols.h"

#include "platform/common/KeyTable.h"

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// The US layout, compiled once: names follow the key's position, not the user's layout, as the
// stored codes do.
xkb_keymap* usKeymap() {
    // The flag keeps XKB_DEFAULT_* environment variables from changing the layout.
    static const std::unique_ptr<xkb_context, ContextDeleter> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // A failed compilation is kept as null as well: it is not tried again, and lookups then give
    // nothing.
    static const std::unique_ptr<xkb_keymap, KeymapDeleter> keymap = [] {
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        return std::unique_ptr<xkb_keymap, KeymapDeleter>(
            context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                    : nullptr);
    }();
    return keymap.get();
}

struct Modifier {
    quint32 mask;
    const char* portal;
    const char* sway;
};
// In the order the names are written.
constexpr Modifier modifiers[] = {{0x1000, "CTRL", "Ctrl"},
                                  {0x800, "ALT", "Mod1"},
                                  {0x200, "SHIFT", "Shift"},
                                  {0x100, "LOGO", "Mod4"}};

// Code 2 with mask 0x900 gives "ALT+LOGO+d" for the portal and "Mod1+Mod4+d" for sway; a mask of 0
// leaves the bare keysym.
std::optional<QString> combination(quint32 code, quint32 mask, bool portal) {
    const std::optional<QString> key = KeySymbols::keysym(code);
    if (!key)
        return std::nullopt;
    QString written;
    for (const Modifier& modifier : modifiers)
        if (mask & modifier.mask)
            written += QLatin1String(portal ? modifier.portal : modifier.sway) + QLatin1Char('+');
    return written + *key;
}

} // namespace

namespace KeySymbols {

std::optional<QString> keysym(quint32 code) {
    const std::optional<KeyInfo> key = KeyTable::byCode(code);
    xkb_keymap* keymap = usKeymap();
    if (!key || !keymap)
        return std::nullopt;
    const xkb_keysym_t* symbols = nullptr;
    // Layout 0, level 0 is the symbol typed without Shift. The array belongs to the keymap and
    // must not be freed.
    if (xkb_keymap_key_get_syms_by_level(keymap, key->keycode, 0, 0, &symbols) < 1)
        return std::nullopt;
    char name[64];
    if (xkb_keysym_get_name(symbols[0], name, sizeof name) <= 0)
        return std::nullopt;
    return QString::fromLatin1(name);
}

std::optional<QString> portalTrigger(quint32 code, quint32 modifiers) {
    return combination(code, modifiers, true);
}

std::optional<QString> swayKeys(quint32 code, quint32 modifiers) {
    return combination(code, modifiers, false);
}

} // namespace KeySymbols
