#pragma once

#include "platform/RecordingPanel.h"

#include <memory>

class Studio;

// The overlay panel wired to the controller: it draws the controller's state and its button
// cancels whatever is in progress. On Wayland it is a layer-shell surface where the compositor
// offers one.
std::unique_ptr<RecordingPanel> makeStudioOverlay(Studio& studio);
