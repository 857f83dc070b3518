#pragma once

#include "platform/linux/insertion/GHandles.h"

#include <QRect>
#include <QString>

#include <atspi/atspi.h>

#include <vector>

// Reading other applications' widgets over the AT-SPI accessibility bus.
namespace Insertion {

using Accessible = GRef<AtspiAccessible>;

// Whether the desktop's accessibility bus is switched on (org.a11y.Status.IsEnabled), which is
// also what makes toolkits expose their widgets.
bool accessibilityEnabled();

// Connects this process to the accessibility bus once; false when that is not possible.
bool connectAccessibility();

// The registered application that runs in the given process, if any.
Accessible applicationOfProcess(qint64 pid);

// The element with the keyboard focus inside the application's active window, if any.
Accessible focusedElement(AtspiAccessible* application);

// The element with the keyboard focus inside one top-level window, if any.
Accessible focusedInWindow(AtspiAccessible* window);

// The registered applications, or an application's top-level windows; unreadable ones left out.
std::vector<Accessible> childrenOf(AtspiAccessible* element);
// The applications registered on the bus; empty when it cannot be reached.
std::vector<Accessible> applications();

// The process the element's application runs in as the bus sees it; 0 when unknown.
qint64 processOf(AtspiAccessible* element);
QString nameOf(AtspiAccessible* element);
// Where the element is on the screen; empty when it does not say.
QRect screenExtents(AtspiAccessible* element);

// Whether two references name the same remote element.
bool sameElement(AtspiAccessible* first, AtspiAccessible* second);
// Whether two elements belong to the same application's connection to the bus.
bool sameApplication(AtspiAccessible* first, AtspiAccessible* second);
// A new strong reference to an element held elsewhere.
Accessible share(AtspiAccessible* element);

bool hasState(AtspiAccessible* element, AtspiStateType state);
// Whether the user could type into the element now. Qt keeps a read-only field editable and
// adds the read-only state.
bool isEditable(AtspiAccessible* element);
AtspiRole roleOf(AtspiAccessible* element);
QString toolkitOf(AtspiAccessible* application);

} // namespace Insertion
