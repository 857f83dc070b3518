// Synthetic keys for tests on a Wayland compositor, as a user's keyboard would type them: KWin's
// fake-input protocol where it is offered, else a virtual keyboard (zwp_virtual_keyboard_v1)
// with a US keymap. Keys are named by keysym ("Control_L", "d", "space", "F9"). Reads commands
// on stdin, one a line, and answers each on stdout once the compositor has taken it:
//   press <keysym> | release <keysym> | tap <keysym>   ->  "ok" or "error <why>"
// It keeps running until stdin closes: on sway the headless seat has a keyboard, and clients
// keep their focus, only while a virtual keyboard exists.
#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The release function is part of the type, so the pointers below carry no extra state. unique_ptr
// skips the deleter for null, so a handle that was never obtained is not released.
template <auto destroy> struct Deleter {
    template <typename T> void operator()(T* handle) const { destroy(handle); }
};
using Display = std::unique_ptr<wl_display, Deleter<wl_display_disconnect>>;
using Registry = std::unique_ptr<wl_registry, Deleter<wl_registry_destroy>>;
using Seat = std::unique_ptr<wl_seat, Deleter<wl_seat_destroy>>;
using KeyboardManager = std::unique_ptr<zwp_virtual_keyboard_manager_v1,
                                        Deleter<zwp_virtual_keyboard_manager_v1_destroy>>;
using VirtualKeyboard =
    std::unique_ptr<zwp_virtual_keyboard_v1, Deleter<zwp_virtual_keyboard_v1_destroy>>;
using FakeInput =
    std::unique_ptr<org_kde_kwin_fake_input, Deleter<org_kde_kwin_fake_input_destroy>>;
using Context = std::unique_ptr<xkb_context, Deleter<xkb_context_unref>>;
using Keymap = std::unique_ptr<xkb_keymap, Deleter<xkb_keymap_unref>>;
using State = std::unique_ptr<xkb_state, Deleter<xkb_state_unref>>;

// Closes its descriptor exactly once, hence no copies. A negative value from a failed call may be
// stored; it is left alone on destruction, and the caller tests it through get().
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Filled by the registry listener. A null member means the compositor did not announce that
// interface, or not in a usable version, and open() chooses the way to type by that.
struct Globals {
    Seat seat;
    KeyboardManager keyboards;
    FakeInput fakeInput;
};

// Runs once for each global the compositor announces. The first seat is kept and later ones are
// ignored. Fake input takes key requests only from version 4, so an offer of version 3 leaves it
// null and open() falls back to the virtual keyboard.
void announced(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    const std::string_view which(interface);
    if (which == wl_seat_interface.name && !globals->seat)
        globals->seat.reset(
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
    else if (which == zwp_virtual_keyboard_manager_v1_interface.name)
        globals->keyboards.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1)));
    else if (which == org_kde_kwin_fake_input_interface.name && version >= 4)
        globals->fakeInput.reset(static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4)));
}

// The listener needs a handler for both events. Objects that are already bound stay as they are.
void removed(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{announced, removed};

// A steady clock never steps back when the system time is set. The protocol's timestamp has 32
// bits, so the value wraps after about 49.7 days.
uint32_t milliseconds() {
    using namespace std::chrono;
    return uint32_t(
        duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// open() must succeed before run() is called, since run() uses the keymap and the display without
// checking them. Each command then goes through keycodeOf(), send() and a roundtrip.
class Keyboard {
public:
    bool open() {
        m_display.reset(wl_display_connect(nullptr));
        if (!m_display)
            return fail("cannot connect to the compositor");
        m_registry.reset(wl_display_get_registry(m_display.get()));
        wl_registry_add_listener(m_registry.get(), &registryListener, &m_globals);
        // Announcements arrive only while events are dispatched. Without this roundtrip the
        // globals would all still be null when the choice is made below.
        wl_display_roundtrip(m_display.get());
        // The flag keeps XKB settings in the environment from changing the layout.
        m_context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        m_keymap.reset(
            xkb_keymap_new_from_names(m_context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!m_keymap)
            return fail("no US keymap");
        m_state.reset(xkb_state_new(m_keymap.get()));
        if (m_globals.fakeInput) {
            org_kde_kwin_fake_input_authenticate(m_globals.fakeInput.get(), "Parlino tests",
                                                 "Types the keys of acceptance tests");
        } else if (m_globals.keyboards && m_globals.seat) {
            // The virtual keyboard belongs to a seat, so both must be there. Its keymap has to be
            // sent before the first key, else the compositor answers with a protocol error.
            m_virtual.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
                m_globals.keyboards.get(), m_globals.seat.get()));
            if (!sendKeymap())
                return false;
        } else {
            return fail("the compositor offers neither fake input nor a virtual keyboard");
        }
        // Also brings out a refusal of the requests above: a protocol error makes the roundtrip
        // return -1.
        return wl_display_roundtrip(m_display.get()) >= 0 || fail("the compositor went away");
    }

    // The key is looked up before the verb is checked, so a blank line or "press" alone gets the
    // "no key types" error. Words after the second are ignored.
    std::string run(const std::string& line) {
        std::istringstream words(line);
        std::string verb, name;
        words >> verb >> name;
        const std::optional<xkb_keycode_t> keycode = keycodeOf(name);
        if (!keycode)
            return "error no key types " + name;
        // "tap" matches both conditions, which gives a press followed by a release. An unknown
        // verb matches neither, so no key has been sent when its error is returned.
        if (verb == "press" || verb == "tap")
            send(*keycode, true);
        if (verb == "release" || verb == "tap")
            send(*keycode, false);
        if (verb != "press" && verb != "release" && verb != "tap")
            return "error unknown command " + verb;
        // Sends the queued requests and waits until the compositor has processed them; this is
        // what "ok" promises.
        if (wl_display_roundtrip(m_display.get()) < 0)
            return "error the compositor went away";
        return "ok";
    }

    const std::string& error() const { return m_error; }

private:
    // Returns false so that a failing step can store its reason and leave in one statement.
    bool fail(const char* why) {
        m_error = why;
        return false;
    }

    bool sendKeymap() {
        // The string is allocated with malloc and belongs to the caller, hence free as its
        // deleter.
        const std::unique_ptr<char, Deleter<free>> text(
            xkb_keymap_get_as_string(m_keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
        // The size includes the terminating zero, as the keymap is read as a C string.
        const size_t size = std::strlen(text.get()) + 1;
        // libwayland duplicates the descriptor when the request is queued, so this one may close
        // on return. A short write counts as a failure, since the compositor would get a truncated
        // keymap.
        const Fd file(memfd_create("parlino-test-keymap", MFD_CLOEXEC));
        if (file.get() < 0 || ::write(file.get(), text.get(), size) != ssize_t(size))
            return fail("cannot hand over the keymap");
        zwp_virtual_keyboard_v1_keymap(m_virtual.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                                       file.get(), uint32_t(size));
        return true;
    }

    // The key that types the keysym without modifiers in the US layout.
    std::optional<xkb_keycode_t> keycodeOf(const std::string& name) const {
        const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (wanted == XKB_KEY_NoSymbol)
            return std::nullopt;
        // Searches only the first layout at its lowest level, and the lowest matching keycode
        // wins. "d" is found there, but "D" needs Shift, so it yields nothing and run() answers
        // with an error.
        for (xkb_keycode_t code = xkb_keymap_min_keycode(m_keymap.get());
             code <= xkb_keymap_max_keycode(m_keymap.get()); ++code) {
            const xkb_keysym_t* symbols = nullptr;
            if (xkb_keymap_key_get_syms_by_level(m_keymap.get(), code, 0, 0, &symbols) > 0 &&
                symbols[0] == wanted)
                return code;
        }
        return std::nullopt;
    }

    // Evdev codes are XKB keycodes less 8.
    void send(xkb_keycode_t keycode, bool down) {
        // For "d" the XKB keycode is 40, so 32 is sent. Fake input gets the key alone; the state
        // below is kept only for the virtual keyboard.
        if (m_globals.fakeInput) {
            org_kde_kwin_fake_input_keyboard_key(m_globals.fakeInput.get(), keycode - 8,
                                                 down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                      : WL_KEYBOARD_KEY_STATE_RELEASED);
            return;
        }
        zwp_virtual_keyboard_v1_key(m_virtual.get(), milliseconds(), keycode - 8,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                         : WL_KEYBOARD_KEY_STATE_RELEASED);
        // A virtual keyboard reports its own modifier state.
        xkb_state_update_key(m_state.get(), keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        // Sent after every key, from a state that lasts between commands: after "press Control_L",
        // a "tap d" still reports Control as held until "release Control_L".
        zwp_virtual_keyboard_v1_modifiers(
            m_virtual.get(), xkb_state_serialize_mods(m_state.get(), XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(m_state.get(), XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(m_state.get(), XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(m_state.get(), XKB_STATE_LAYOUT_EFFECTIVE));
    }

    // The order matters: members are destroyed from last to first, so the protocol objects go
    // before the registry, and the display connection closes last.
    Display m_display;
    Registry m_registry;
    Globals m_globals;
    VirtualKeyboard m_virtual;
    Context m_context;
    Keymap m_keymap;
    State m_state;
    std::string m_error;
};

} // namespace

int main() {
    Keyboard keyboard;
    if (!keyboard.open()) {
        std::cout << "error " << keyboard.error() << std::endl;
        return 1;
    }
    // Tells the other side that commands may follow. std::endl flushes each answer, without which
    // a reader on a pipe would wait for it.
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);)
        std::cout << keyboard.run(line) << std::endl;
    return 0;
}
