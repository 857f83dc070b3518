/*
 * Types paste chords through a virtual keyboard that has its own keymap. The shared instance first
 * compiles the layout and looks up the chord's keycodes and modifier bits, then creates the
 * keyboard and uploads the keymap as text in a memory file. That upload has to come before any
 * key, since the compositor reads key events through it. Each send then presses the modifiers,
 * states their mask, taps the key and undoes it all, and waits for the compositor to catch up.
 */
#include "platform/linux/wayland/VirtualKeyboard.h"

#include "platform/linux/wayland/SyntheticKeys.h"

#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <xkbcommon/xkbcommon.h>

namespace Wayland {

using Insertion::PasteChord;

// The keymap handed to the compositor, and the keys and modifier bits of the chords in it.
struct VirtualKeyboard::Layout {
    Owned<xkb_context> context;
    Owned<xkb_keymap> keymap;
    // Zero means not found, for keys and masks alike; make() returns no layout with a zero among
    // them.
    xkb_keycode_t control = 0, shift = 0, v = 0, insert = 0;
    uint32_t controlMask = 0, shiftMask = 0;

    static std::unique_ptr<Layout> make();
    xkb_keycode_t keyOf(xkb_keysym_t symbol) const;
};

namespace {

// Key events carry evdev codes, xkb's keycodes less 8.
constexpr uint32_t evdevOffset = 8;

// Milliseconds cut to 32 bits, so the value wraps after about 49.7 days. Key events need a running
// clock, not a time of day.
uint32_t now() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Looks only at the first layout's unshifted level, so it finds a lowercase v but would not find
// V. The lowest matching keycode wins.
xkb_keycode_t VirtualKeyboard::Layout::keyOf(xkb_keysym_t symbol) const {
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap.get());
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap.get()); key <= last; ++key) {
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), key, 0, 0, &symbols);
        if (count == 1 && symbols[0] == symbol)
            return key;
    }
    return 0;
}

std::unique_ptr<VirtualKeyboard::Layout> VirtualKeyboard::Layout::make() {
    auto layout = std::make_unique<Layout>();
    // Without this flag, XKB_DEFAULT_ environment variables could influence which keymap is
    // compiled.
    layout->context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!layout->context)
        return nullptr;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    layout->keymap.reset(
        xkb_keymap_new_from_names(layout->context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!layout->keymap)
        return nullptr;
    layout->control = layout->keyOf(XKB_KEY_Control_L);
    layout->shift = layout->keyOf(XKB_KEY_Shift_L);
    layout->v = layout->keyOf(XKB_KEY_v);
    layout->insert = layout->keyOf(XKB_KEY_Insert);
    // Turns a modifier's index into its bit: Shift at index 0 gives 1, Control at index 2 gives 4,
    // so Ctrl+Shift is 5.
    const auto mask = [&](const char* name) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(layout->keymap.get(), name);
        return index == XKB_MOD_INVALID ? 0u : 1u << index;
    };
    layout->controlMask = mask(XKB_MOD_NAME_CTRL);
    layout->shiftMask = mask(XKB_MOD_NAME_SHIFT);
    if (!layout->control || !layout->shift || !layout->v || !layout->insert ||
        !layout->controlMask || !layout->shiftMask)
        return nullptr;
    return layout;
}

VirtualKeyboard* VirtualKeyboard::instance() {
    // Decided once: a nullptr from the first call stays for the life of the process. The keyboard
    // is not deleted either, so after the connection breaks callers still get it, and send()
    // returns false.
    static VirtualKeyboard* keyboard = []() -> VirtualKeyboard* {
        Connection* connection = Connection::instance();
        if (!connection || !connection->virtualKeyboards() || !connection->seat())
            return nullptr;
        auto layout = Layout::make();
        return layout ? new VirtualKeyboard(*connection, std::move(layout)) : nullptr;
    }();
    return keyboard;
}

VirtualKeyboard::VirtualKeyboard(Connection& connection, std::unique_ptr<Layout> layout)
    : m_connection(connection), m_layout(std::move(layout)),
      m_keyboard(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
          connection.virtualKeyboards(), connection.seat())) {
    // The compositor maps the keymap from a memory file, terminating NUL included.
    const std::unique_ptr<char, decltype(&std::free)> text(
        xkb_keymap_get_as_string(m_layout->keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
    const std::size_t size = std::strlen(text.get()) + 1;
    Fd file(::memfd_create("parlino-keymap", MFD_CLOEXEC));
    // A new memory file is empty; it must have its full size before the mapping is written to.
    if (file && ::ftruncate(file.get(), off_t(size)) == 0) {
        void* map = ::mmap(nullptr, size, PROT_WRITE, MAP_SHARED, file.get(), 0);
        if (map != MAP_FAILED) {
            std::memcpy(map, text.get(), size);
            ::munmap(map, size);
            // libwayland duplicates the descriptor when it queues the request, so the file may be
            // closed at the end of this constructor.
            zwp_virtual_keyboard_v1_keymap(m_keyboard.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                                           file.get(), uint32_t(size));
        }
    }
    // Has the compositor take in the keymap before the first chord is sent.
    m_connection.roundtrip();
}

VirtualKeyboard::~VirtualKeyboard() = default;

// True means the compositor has handled the requests, not that an application has pasted anything.
bool VirtualKeyboard::send(PasteChord chord) {
    const Layout& layout = *m_layout;
    std::vector<xkb_keycode_t> modifiers;
    uint32_t mask = 0;
    xkb_keycode_t key = layout.v;
    switch (chord) {
    case PasteChord::ctrlV:
        modifiers = {layout.control};
        mask = layout.controlMask;
        break;
    case PasteChord::ctrlShiftV:
        modifiers = {layout.control, layout.shift};
        mask = layout.controlMask | layout.shiftMask;
        break;
    case PasteChord::shiftInsert:
        modifiers = {layout.shift};
        mask = layout.shiftMask;
        key = layout.insert;
        break;
    }
    // Lives until after the round trip below, so the echo time starts only once the compositor has
    // handled the keys.
    const SyntheticKeys::Span own;
    zwp_virtual_keyboard_v1* keyboard = m_keyboard.get();
    const auto press = [&](xkb_keycode_t code, bool down) {
        // For example, v has xkb keycode 55 and is sent as 47.
        zwp_virtual_keyboard_v1_key(keyboard, now(), code - evdevOffset,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                         : WL_KEYBOARD_KEY_STATE_RELEASED);
    };
    // Clients take the modifier state from the modifiers request, not from the keys.
    for (xkb_keycode_t code : modifiers)
        press(code, true);
    // The mask goes in as held modifiers; latched, locked and layout group stay 0.
    zwp_virtual_keyboard_v1_modifiers(keyboard, mask, 0, 0, 0);
    press(key, true);
    press(key, false);
    // Releases in reverse order, so Ctrl+Shift+V lets go of Shift before Control.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        press(*it, false);
    // Without this the focused client would go on seeing the modifiers as held.
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    return m_connection.roundtrip();
}

} // namespace Wayland
