#pragma once

#include "platform/RecordingPanel.h"

#include <memory>

class Studio;

// The overlay panel wired to the controller: it draws the controller's state and its button
// cancels whatever is in progress.
std::unique_ptr<RecordingPanel> makeStudioOverlay(Studio& studio);
