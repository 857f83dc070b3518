#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

// What the desktop benchmarks share: the session they need, and how figures are printed.
namespace DesktopRun {

// Whether the benchmark runs inside scripts/with-pulse and scripts/with-desktop with the keyring
// and the tray; prints how to run it when not.
bool checkSession(const char* program);

// Runs the event loop until `ready` holds, checking it every millisecond; false on time-out.
// QTest::qWaitFor sleeps 10 ms between its rounds of events, and the fake provider and the
// accessibility events are served by this process's loop: that would add its naps to the figures.
bool waitUntil(const std::function<bool()>& ready, int timeoutMs);

// Runs a command to its end; false when it failed.
bool run(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// Stores the key in the keyring and an onboarded user's settings, and switches accessibility on.
bool prepareReturningUser(const QString& dataDirectory);

// Median and worst of a series, in milliseconds.
struct Summary {
    double median = 0;
    double worst = 0;
};
Summary summarize(std::vector<double> values);
void print(const char* what, const std::vector<double>& values);

} // namespace DesktopRun
