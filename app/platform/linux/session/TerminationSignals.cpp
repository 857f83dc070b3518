#include "platform/linux/session/TerminationSignals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> handled{SIGTERM, SIGINT, SIGHUP};

// The handler may only do async-signal-safe things: it writes one byte to a pipe that the
// event loop watches.
volatile sig_atomic_t wakeFd = -1;
std::array<struct sigaction, handled.size()> previous{};

extern "C" void onSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    if (wakeFd >= 0) {
        // A full pipe already holds a wake-up: losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the default handlers stay: the process just ends
    m_read = fds[0];
    m_write = fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_read, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::drain);

    wakeFd = m_write;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals() {
    if (m_write < 0)
        return;
    for (size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &previous[i], nullptr);
    wakeFd = -1;
    m_notifier.reset();
    ::close(m_read);
    ::close(m_write);
}

void TerminationSignals::drain() {
    char buffer[64];
    while (::read(m_read, buffer, sizeof buffer) > 0) {
    }
    emit received();
}
