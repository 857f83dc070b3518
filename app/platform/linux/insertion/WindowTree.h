#pragma once

#include "platform/linux/insertion/Accessibility.h"
#include "platform/linux/insertion/ActiveWindow.h"

#include <optional>

// Which application on the accessibility bus shows an X window, and which of its top-level
// elements is that window.
namespace Insertion {

struct WindowTree {
    Accessible application;
    // Absent when none of the application's top-level elements can be told to be the window.
    Accessible frame;
};

// The application registered from the window's process, provided one of its windows can be
// told to be this one; else the one whose top-level element has the window's title and is
// active on the bus or covers its centre, as a sandboxed application's must, since it names
// process ids of its own namespace. Nothing when no application on the bus shows the window: it
// exposes no tree.
std::optional<WindowTree> windowTree(const ActiveWindow& window, qint64 ownProcess);

// The application's active top-level element, else the one that looks like the window, else
// its only showing one.
Accessible frameOf(AtspiAccessible* application, const ActiveWindow& window);

} // namespace Insertion
