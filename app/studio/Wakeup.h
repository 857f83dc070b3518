#pragma once

#include <coroutine>
#include <utility>

// A one-shot event a coroutine can wait for: `co_await wakeup.wait()`. fire() resumes the
// waiting coroutine directly; firing before anyone waits makes the wait return at once. Lives
// in the waiter's frame. The awaiter only points at it, since GCC 12 copies an awaitable that
// await_transform hands back by reference.
class Wakeup {
public:
    Wakeup() = default;
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    struct Awaiter {
        Wakeup* wakeup;
        bool await_ready() const noexcept { return wakeup->m_fired; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { wakeup->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    void fire() {
        if (m_fired)
            return;
        m_fired = true;
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }
    bool fired() const { return m_fired; }

private:
    bool m_fired = false;
    std::coroutine_handle<> m_waiter;
};
