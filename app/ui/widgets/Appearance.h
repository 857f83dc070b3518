#pragma once

#include <QString>

// Applies the user's colour scheme ("dark", "light"; anything else follows the desktop) to the
// whole application, the overlay included.
namespace Appearance {
void apply(const QString& appearance);
}
