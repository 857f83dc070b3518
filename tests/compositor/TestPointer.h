#pragma once

#include <QPoint>

#include <memory>

// A mouse for the test session: clicks at a point of the output as the user's would, through the
// wlroots virtual-pointer protocol. Made before the clients that are to see it, so that their
// seat has a pointer. (KWin's fake input moved no pointer that clients saw in the headless
// session.)
class TestPointer {
public:
    // Nothing when the compositor offers no virtual pointer.
    static std::unique_ptr<TestPointer> create();
    ~TestPointer();

    // A left click at `position` of the 1280×800 output.
    bool click(QPoint position);

private:
    struct Device;
    explicit TestPointer(std::unique_ptr<Device> device);
    std::unique_ptr<Device> m_device;
};
