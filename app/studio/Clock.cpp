#include "studio/Clock.h"

#include "studio/Wakeup.h"

#include <QObject>
#include <QTimer>

#include <cmath>
#include <ctime>

double SystemClock::uptime() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QCoro::Task<> SystemClock::sleep(double seconds, CancelToken cancel) {
    if (cancel.isCancelled())
        co_return;
    // Both wake-ups are bound to `context`, so neither can reach this frame once it is gone.
    QObject context;
    Wakeup wakeup;
    const auto ms = std::chrono::milliseconds(std::lround(std::max(0.0, seconds) * 1000));
    QTimer::singleShot(ms, Qt::PreciseTimer, &context, [&wakeup] { wakeup.fire(); });
    cancel.onCancel(&context, [&wakeup] { wakeup.fire(); });
    co_await wakeup.wait();
}
