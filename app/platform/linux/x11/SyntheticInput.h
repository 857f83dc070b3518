#pragma once

#include <cstdint>

struct _XDisplay;

// The key events this process fakes itself (the paste keys), remembered as spans of X server
// time. The shortcut's connection sees them like the user's keys, and reads them only after the
// paste has returned, so it compares each event's server time with these spans, not with a flag.
// The XTest device cannot tell them apart either: xdotool and other tools use it too.
namespace SyntheticInput {

// Marks everything faked on `display` while it lives. It opens at the server's time before the
// first fake event and closes at the server's time once the last one has been handled.
class Span {
public:
    explicit Span(_XDisplay* display);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    _XDisplay* m_display;
    unsigned long m_window = 0; // a private window whose property changes tell the time
    std::uint64_t m_id = 0;     // 0 when the server's time could not be read
};

// Whether an event with this server time (in milliseconds) was faked by this process.
bool contains(unsigned long serverTime);

} // namespace SyntheticInput
