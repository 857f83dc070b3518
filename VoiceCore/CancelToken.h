#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace detail {
class CancelState : public QObject {
    Q_OBJECT
public:
    bool requested = false;
signals:
    void cancelRequested();
};
} // namespace detail

// The owner of a task cancels it through this shared handle; the task checks it after every
// suspension and aborts its waits (network replies, timers) when it fires.
class CancelToken {
public:
    CancelToken() : m_state(std::make_shared<detail::CancelState>()) {}

    void cancel() const;
    bool isCancelled() const { return m_state->requested; }
    // Throws Cancelled once the token has been cancelled.
    void check() const;
    // Runs `action` on cancellation (at once if already cancelled) while `context` lives.
    QMetaObject::Connection onCancel(const QObject* context, std::function<void()> action) const;

private:
    std::shared_ptr<detail::CancelState> m_state;
};
