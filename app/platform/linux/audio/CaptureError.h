#pragma once

#include "Errors.h"

// A recording could not be started: no sound server, no input device, or the encoder refused.
class CaptureError : public DetailedError {
public:
    using DetailedError::DetailedError;
};
