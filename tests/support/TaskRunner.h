#pragma once

// TaskRunner — drives a coroutine from a test: start() begins it and keeps its outcome (the
// value, or the exception it ended with); wait() runs the event loop until it has finished;
// run() does both. describe() names an outcome in one word for tables of cases: "ok",
// "cancelled", "file error", or the ConnectionIssue case ("malformed", "network", …).
//
//     CancelToken cancel;
//     auto running = TaskRunner::start(client.models("key", cancel));
//     server.waitForRequest();
//     cancel.cancel();
//     QVERIFY(running.wait(2000));
//     QCOMPARE(TaskRunner::describe(running.outcome().error), "cancelled");

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace TaskRunner {

template <typename T> struct Outcome {
    bool finished = false;
    std::optional<T> value;   // when it returned
    std::exception_ptr error; // when it threw
};

QString describe(const std::exception_ptr& error);

template <typename T> QString describe(const Outcome<T>& outcome) {
    if (!outcome.finished)
        return QStringLiteral("unfinished");
    return outcome.error ? describe(outcome.error) : QStringLiteral("ok");
}

namespace detail {
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome,
                    std::shared_ptr<std::function<void()>> done) {
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    if (*done)
        (*done)();
}
} // namespace detail

template <typename T> class Running {
public:
    explicit Running(QCoro::Task<T> task)
        : m_outcome(std::make_shared<Outcome<T>>()),
          m_done(std::make_shared<std::function<void()>>()),
          m_driver(detail::drive(std::move(task), m_outcome, m_done)) {}

    bool finished() const { return m_outcome->finished; }
    const Outcome<T>& outcome() const { return *m_outcome; }

    // Runs the event loop until the task has finished or the time is up.
    bool wait(int timeoutMs = 20000) {
        if (m_outcome->finished)
            return true;
        QEventLoop loop;
        QPointer<QEventLoop> guard(&loop);
        *m_done = [guard] {
            if (guard)
                guard->quit();
        };
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        *m_done = nullptr;
        return m_outcome->finished;
    }

private:
    std::shared_ptr<Outcome<T>> m_outcome;
    std::shared_ptr<std::function<void()>> m_done;
    QCoro::Task<> m_driver;
};

template <typename T> Running<T> start(QCoro::Task<T> task) {
    return Running<T>(std::move(task));
}

template <typename T> Outcome<T> run(QCoro::Task<T> task, int timeoutMs = 20000) {
    Running<T> running(std::move(task));
    running.wait(timeoutMs);
    return running.outcome();
}

} // namespace TaskRunner
