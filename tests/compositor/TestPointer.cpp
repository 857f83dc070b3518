/*
 * Clicks by sending input events over a Wayland connection of its own, apart from any that Qt has.
 * create() connects, collects a seat and the virtual-pointer manager from the registry, and makes
 * the pointer from the two; click() then sends a motion, a press and a release through it.
 * Everything belongs to one Device, which also tidies up when create() gives up halfway. Requests
 * wait in a buffer until they are flushed, so both functions end with a roundtrip.
 */
#include "TestPointer.h"

#include <cstring>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include <linux/input-event-codes.h>
#include <wayland-client.h>

namespace {

// The extent that click positions are measured against. Only while it equals the output's size
// does a position mean that very pixel.
constexpr uint32_t outputWidth = 1280, outputHeight = 800;

} // namespace

struct TestPointer::Device {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;

    // Any member may still be null, as create() can return early. The connection goes last,
    // because destroying the other objects needs it.
    ~Device() {
        if (pointer)
            zwlr_virtual_pointer_v1_destroy(pointer);
        if (manager)
            zwlr_virtual_pointer_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // Runs once for each global, inside a roundtrip. Of several seats the first is kept. Binding
    // version 1 works with whatever version is advertised.
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t) {
        auto* device = static_cast<Device*>(data);
        const auto is = [&](const wl_interface& wanted) {
            return std::strcmp(interface, wanted.name) == 0;
        };
        if (is(wl_seat_interface) && !device->seat)
            device->seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (is(zwlr_virtual_pointer_manager_v1_interface))
            device->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
    // Does nothing, but must exist: libwayland aborts on an event whose handler is null.
    static void forget(void*, wl_registry*, uint32_t) {}
};

std::unique_ptr<TestPointer> TestPointer::create() {
    auto device = std::make_unique<Device>();
    device->display = wl_display_connect(nullptr);
    if (!device->display)
        return nullptr;
    // Static because libwayland keeps the pointer to the listener and does not copy it.
    static const wl_registry_listener listener = {&Device::announce, &Device::forget};
    device->registry = wl_display_get_registry(device->display);
    wl_registry_add_listener(device->registry, &listener, device.get());
    wl_display_roundtrip(device->display);
    if (!device->manager || !device->seat)
        return nullptr;
    device->pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(device->manager, device->seat);
    // Once this returns, the compositor has handled the request, so clients started afterwards
    // find the pointer on the seat.
    wl_display_roundtrip(device->display);
    return std::unique_ptr<TestPointer>(new TestPointer(std::move(device)));
}

TestPointer::TestPointer(std::unique_ptr<Device> device) : m_device(std::move(device)) {}

TestPointer::~TestPointer() = default;

// The position must not be negative: the casts would turn -1 into 4294967295.
bool TestPointer::click(QPoint position) {
    Device& device = *m_device;
    zwlr_virtual_pointer_v1_motion_absolute(device.pointer, 0, uint32_t(position.x()),
                                            uint32_t(position.y()), outputWidth, outputHeight);
    zwlr_virtual_pointer_v1_frame(device.pointer);
    // Press and release get a frame each, so they arrive as two separate events after the motion.
    for (auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
        zwlr_virtual_pointer_v1_button(device.pointer, 0, BTN_LEFT, state);
        zwlr_virtual_pointer_v1_frame(device.pointer);
    }
    // Tells that the compositor has taken the requests, not that a window has reacted; callers
    // wait for that themselves.
    return wl_display_roundtrip(device.display) >= 0;
}
