/*
 * Reads window properties and turns X errors into a flag that can be tested. Property reads run
 * inside an XErrorTrap, so a window that vanishes midway gives an empty result. The flag and
 * Xlib's handler are process-wide, so nested traps must end in reverse order.
 */
#include "XSupport.h"

#include <X11/Xatom.h>

namespace Insertion {
namespace {

bool trapped = false;

int recordError(Display*, XErrorEvent*) {
    trapped = true;
    return 0;
}

// Reads a whole property in one round trip; properties of interest here are small.
XData<unsigned char> readProperty(Display* display, Window window, const char* name, Atom type,
                                  int format, unsigned long& count) {
    count = 0;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XErrorTrap trap(display);
    // The length counts 32-bit units: at most 65536 * 4 = 262144 bytes are read.
    const int status =
        XGetWindowProperty(display, window, atom(display, name), 0, 1 << 16, False, type,
                           &actualType, &actualFormat, &count, &remaining, &data);
    // Owned before the checks, so data of an unexpected format is freed too.
    XData<unsigned char> owned(data);
    // An absent property still returns Success, with type None; the type comparison catches it.
    if (trap.failed() || status != Success || actualType != type || actualFormat != format) {
        count = 0;
        return nullptr;
    }
    return owned;
}

} // namespace

XErrorTrap::XErrorTrap(Display* display) : m_display(display) {
    // Lets errors of earlier requests reach the previous handler, so they don't count against this
    // trap.
    XSync(m_display, False);
    m_outerFailed = trapped;
    trapped = false;
    m_previous = XSetErrorHandler(recordError);
}

XErrorTrap::~XErrorTrap() {
    // Errors still under way must arrive before the handler is swapped back.
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
    // A trap set inside another one keeps the outer one's record.
    trapped = trapped || m_outerFailed;
}

bool XErrorTrap::failed() {
    XSync(m_display, False);
    return trapped;
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

std::vector<unsigned long> longProperty(Display* display, Window window, const char* name,
                                        Atom type) {
    unsigned long count = 0;
    const auto data = readProperty(display, window, name, type, 32, count);
    if (!data)
        return {};
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data.get());
    return {items, items + count};
}

QByteArray byteProperty(Display* display, Window window, const char* name, Atom type) {
    unsigned long count = 0;
    const auto data = readProperty(display, window, name, type, 8, count);
    if (!data)
        return {};
    return QByteArray(reinterpret_cast<const char*>(data.get()), qsizetype(count));
}

} // namespace Insertion
