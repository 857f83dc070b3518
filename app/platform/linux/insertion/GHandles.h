#pragma once

#include <glib-object.h>

#include <memory>

// Owners for the GLib handles that the accessibility client hands out.
namespace Insertion {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};

// A strong reference to a GObject (an AtspiAccessible, a state set, an interface view…).
template <class T> using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

// A string the callee allocated with g_malloc.
using GChars = std::unique_ptr<gchar, GFree>;

// The GError out-parameter of one call: pass out(), then test it.
class GErrorSlot {
public:
    GErrorSlot() = default;
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;
    ~GErrorSlot() { clear(); }

    GError** out() {
        clear();
        return &m_error;
    }
    explicit operator bool() const { return m_error != nullptr; }

private:
    void clear() {
        if (m_error)
            g_error_free(m_error);
        m_error = nullptr;
    }

    GError* m_error = nullptr;
};

struct GArrayFree {
    void operator()(GArray* array) const {
        if (array)
            g_array_free(array, TRUE);
    }
};

// An array of plain values (role or state numbers).
using GArrayPtr = std::unique_ptr<GArray, GArrayFree>;

} // namespace Insertion
