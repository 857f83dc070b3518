#pragma once

#include "platform/linux/insertion/GHandles.h"

#include <QString>

#include <atspi/atspi.h>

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

// Whether two references name the same remote element.
bool sameElement(AtspiAccessible* first, AtspiAccessible* second);

bool hasState(AtspiAccessible* element, AtspiStateType state);
AtspiRole roleOf(AtspiAccessible* element);
QString toolkitOf(AtspiAccessible* application);

} // namespace Insertion
