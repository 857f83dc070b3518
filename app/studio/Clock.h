#pragma once

#include "CancelToken.h"

#include <QCoroTask>

// The controller's source of time: shortcut times and its waits (the double-tap window, the
// meter tick, the notice). Tests drive a manual one.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds on a monotonic clock; only differences matter.
    virtual double uptime() const = 0;
    // Resumes after `seconds`, or as soon as `cancel` fires; never throws.
    virtual QCoro::Task<> sleep(double seconds, CancelToken cancel) = 0;
};

// The monotonic system clock and precise timers of the main event loop.
class SystemClock : public Clock {
public:
    double uptime() const override;
    QCoro::Task<> sleep(double seconds, CancelToken cancel) override;
};
