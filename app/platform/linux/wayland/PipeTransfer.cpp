/*
 * Carries a transfer's bytes through a pipe, one function for each direction. Sending leaves the
 * work to a self-deleting Writer driven by a QSocketNotifier, while reading blocks its caller in
 * poll() until the end of the data or a deadline.
 */
#include "platform/linux/wayland/PipeTransfer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Wayland::PipeTransfer {
namespace {

// Feeds one reader; deletes itself when everything is written or the reader has gone.
class Writer : public QObject {
public:
    Writer(Fd pipe, const QByteArray& bytes)
        : QObject(QCoreApplication::instance()), m_pipe(std::move(pipe)), m_bytes(bytes),
          m_notifier(m_pipe.get(), QSocketNotifier::Write, this) {
        ::fcntl(m_pipe.get(), F_SETFL, ::fcntl(m_pipe.get(), F_GETFL) | O_NONBLOCK);
        connect(&m_notifier, &QSocketNotifier::activated, this, &Writer::more);
        more();
    }

private:
    void more() {
        while (m_written < m_bytes.size()) {
            const ssize_t n =
                ::write(m_pipe.get(), m_bytes.constData() + m_written, m_bytes.size() - m_written);
            if (n > 0) {
                m_written += n;
                continue;
            }
            // An interrupted write may also wait for the notifier, since the pipe is still
            // writable and it fires again.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return; // the notifier calls again when the reader has made room
            break;
        }
        // Deletion waits for the event loop; until then a writable pipe would keep triggering the
        // notifier.
        m_notifier.setEnabled(false);
        deleteLater();
    }

    // Declared before m_notifier, which takes its descriptor from here when it is constructed.
    Fd m_pipe;
    QByteArray m_bytes;
    qsizetype m_written = 0;
    QSocketNotifier m_notifier;
};

} // namespace

void write(Fd pipe, const QByteArray& bytes) {
    // A reader that goes away early must end the transfer, not the process.
    static const bool pipeSignalIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    Q_UNUSED(pipeSignalIgnored);
    if (pipe)
        new Writer(std::move(pipe), bytes);
}

std::optional<QByteArray> readAll(const Fd& pipe, std::chrono::milliseconds wait) {
    // One deadline for the whole transfer: a writer that trickles bytes cannot extend it. On
    // timeout or error the bytes read so far are dropped.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd end{pipe.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&end, 1, int(left.count())) <= 0)
            return std::nullopt;
        const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
        // Zero means that no write end is open any more, so a copy still held by this process
        // would keep the read going until the deadline.
        if (n == 0)
            return bytes;
        if (n < 0 && errno != EINTR)
            return std::nullopt;
        if (n > 0)
            bytes.append(buffer, n);
    }
}

} // namespace Wayland::PipeTransfer
