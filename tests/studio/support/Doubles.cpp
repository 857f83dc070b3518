/*
 * Implements doubles whose answers a test sets beforehand and whose use it reads afterwards. Two
 * of them can suspend a coroutine: the clock keeps its sleepers and the provider its held calls as
 * pointers to a Wakeup that lives in the waiting coroutine. A wake by the test removes the pointer
 * from the list before firing it, while a cancellation fires first and the coroutine removes its
 * own entry. The remaining doubles answer at once from plain flags, and most of them count or log
 * the call.
 */
#include "Doubles.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QUuid>

#include <stdexcept>

QCoro::Task<> ManualClock::sleep(double seconds, CancelToken cancel) {
    // Cancellation is no error here: the sleep just ends early, before or during the wait, and the
    // caller has to look at its token.
    if (cancel.isCancelled())
        co_return;
    Wakeup wakeup;
    const quint64 order = ++m_next;
    m_sleepers.push_back({m_now + seconds, order, &wakeup});
    // Declared after the wakeup and so destroyed before it; the cancel callback refers to the
    // wakeup.
    QObject context;
    cancel.onCancel(&context, [&wakeup] { wakeup.fire(); });
    co_await wakeup.wait();
    // After advance() the entry is already gone and this removes nothing; after a cancellation it
    // is still listed. The order number is unique, so no other sleeper can match.
    m_sleepers.remove_if([order](const Sleeper& sleeper) { return sleeper.order == order; });
}

void ManualClock::advance(double seconds) {
    constexpr double slack = 1e-9; // sums of ticks are not exact in binary
    const double target = m_now + seconds;
    // The search starts afresh after each wake, so a sleeper added meanwhile still wakes in this
    // call if its deadline is reached. Equal deadlines wake in the order the sleeps began.
    for (;;) {
        auto due = m_sleepers.end();
        for (auto it = m_sleepers.begin(); it != m_sleepers.end(); ++it)
            if (it->deadline <= target + slack &&
                (due == m_sleepers.end() || it->deadline < due->deadline ||
                 (it->deadline == due->deadline && it->order < due->order)))
                due = it;
        if (due == m_sleepers.end())
            break;
        // Time does not run back for an overdue sleeper: with a deadline of 1001 and a lag to
        // 1005, it wakes at 1005.
        m_now = std::max(m_now, due->deadline);
        Wakeup* wakeup = due->wakeup;
        // Erased before firing, since the coroutine owning the wakeup may finish as a result.
        m_sleepers.erase(due);
        wakeup->fire();
    }
    m_now = std::max(m_now, target);
}

bool FakeRecorder::start(const QString& wanted) {
    ++starts;
    inputs << wanted;
    // A recording that stopped by itself still holds its file, so a new start fails until end() or
    // cancel() is called.
    if (failStart || m_file)
        throw std::runtime_error("no input device");
    QDir().mkpath(m_directory);
    const QString path = m_directory + QLatin1Char('/') +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".m4a");
    if (!sample.isEmpty()) {
        if (!QFile::copy(sample, path))
            throw std::runtime_error("cannot copy the sample");
    } else {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("m4a audio") < 0)
            throw std::runtime_error("cannot write");
    }
    // Set last, so a start that failed leaves nothing to end or cancel.
    m_file = path;
    stoppedByItself = false;
    // False still means that a recording runs, but on the default input.
    return !missing.contains(wanted);
}

std::optional<RecordingDevice::Recording> FakeRecorder::end() {
    if (!m_file)
        return std::nullopt;
    Recording recording{*m_file, time};
    // Cleared before the callback, so code running inside it finds no recording and may start
    // another. The file stays on disk for the caller.
    m_file.reset();
    if (whileEnding)
        whileEnding();
    return recording;
}

void FakeRecorder::cancel() {
    if (!m_file)
        return;
    QFile::remove(*m_file);
    m_file.reset();
}

void FakeRecorder::clearOrphans() {
    // Counted before the failure, so failed attempts show up too.
    ++clears;
    if (failClear)
        throw FileError(QStringLiteral("cannot list the audio directory"));
}

bool FakeTarget::isGmail() const {
    ++m_log->gmailAsked;
    return m_log->gmail;
}

Outcome FakeTarget::deliver(const QString& text) {
    m_log->delivered << text;
    return m_log->outcome;
}

bool FakeKeys::registerShortcut(quint32 code, quint32 modifiers) {
    ++registrations;
    // A refused registration leaves the previous shortcut in place.
    if (refuse || taken.contains({code, modifiers}))
        return false;
    m_code = code;
    m_modifiers = modifiers;
    return true;
}

// False means that no callback is set and the key press went nowhere.
bool FakeKeys::press(bool down) {
    if (!m_change)
        return false;
    m_change(down);
    return true;
}

void FakePanel::show() {
    ++m_log->shows;
    m_log->visible = true;
}

void FakePanel::hide() {
    ++m_log->hides;
    m_log->visible = false;
}

bool FakeLogin::enable() {
    if (fail)
        return false;
    // A pending approval also counts as success; the difference shows in the status alone.
    current = needsApproval ? Status::requiresApproval : Status::enabled;
    return true;
}

bool FakeLogin::disable() {
    if (fail)
        return false;
    current = Status::notRegistered;
    return true;
}

// Runs before the real store is called, so a failing operation changes nothing there.
void FlakyKeyStore::check(Operation operation, AIProvider provider) const {
    if (failing.contains({operation, provider}))
        throw KeychainManager::Failure(failureStatus);
}

std::optional<QString> FlakyKeyStore::read(AIProvider provider) const {
    check(Operation::read, provider);
    return m_store->read(provider);
}

void FlakyKeyStore::save(AIProvider provider, const QString& key) const {
    check(Operation::save, provider);
    m_store->save(provider, key);
}

void FlakyKeyStore::remove(AIProvider provider) const {
    check(Operation::remove, provider);
    m_store->remove(provider);
}

// A stored exception takes precedence over an issue. A reply with neither passes through, and the
// caller uses its content.
void ScriptedProvider::raise(const Reply& reply) {
    if (reply.error)
        std::rethrow_exception(reply.error);
    if (reply.issue)
        throw ConnectionIssue(*reply.issue);
}

ScriptedProvider::Reply ScriptedProvider::next(QList<Reply>& replies) {
    return replies.isEmpty() ? Reply{} : replies.takeFirst();
}

QCoro::Task<> ScriptedProvider::wait(CancelToken cancel) const {
    if (hold) {
        Wakeup wakeup;
        m_held.push_back(&wakeup);
        QObject context;
        if (!ignoresCancel)
            cancel.onCancel(&context, [&wakeup] { wakeup.fire(); });
        co_await wakeup.wait();
        m_held.remove(&wakeup);
    }
    // Also applies to calls that were not held. The exception comes before a reply is taken, so a
    // cancelled call leaves the queue untouched.
    if (cancel.isCancelled() && !ignoresCancel) {
        ++cancelled;
        throw Cancelled();
    }
}

void ScriptedProvider::release(int index) {
    if (index < 0 || index >= held())
        return;
    const auto it = std::next(m_held.begin(), index);
    Wakeup* wakeup = *it;
    // Taken off the list before firing, so held() no longer counts this call when it resumes.
    m_held.erase(it);
    wakeup->fire();
}

QStringList ScriptedProvider::operations() const {
    QStringList names;
    for (const Call& call : calls)
        names << call.operation;
    return names;
}

QCoro::Task<QSet<QString>> ScriptedProvider::models(QString key, CancelToken cancel) const {
    // Logged before the wait, so the test can see a call that is still held.
    calls.append({.operation = QStringLiteral("models"), .key = key});
    co_await wait(cancel);
    // Replies are taken after the wait, so they follow the order in which calls resume, not the
    // order in which they came.
    const Reply reply = next(modelReplies);
    raise(reply);
    // An empty set stands for the default, so a provider offering no models cannot be scripted
    // this way.
    if (!reply.models.isEmpty())
        co_return reply.models;
    const QStringList all = m_provider.speechModels() + m_provider.textModels();
    co_return QSet<QString>(all.cbegin(), all.cend());
}

QCoro::Task<QString> ScriptedProvider::transcribe(QString file, QString key, QString model,
                                                  QList<Term> terms, CancelToken cancel) const {
    // Whether the file exists is noted now, as it may be deleted while the call is held.
    calls.append({.operation = QStringLiteral("transcribe"),
                  .key = key,
                  .model = model,
                  .input = file,
                  .fileExisted = QFile::exists(file),
                  .terms = terms});
    co_await wait(cancel);
    const Reply reply = next(transcriptReplies);
    raise(reply);
    co_return reply.text.isEmpty() ? QStringLiteral("hello world") : reply.text;
}

QCoro::Task<QString> ScriptedProvider::edit(QString text, QString key, Style style,
                                            Preferences preferences, CancelToken cancel) const {
    calls.append({.operation = QStringLiteral("edit"),
                  .key = key,
                  .model = preferences.textModel,
                  .input = text,
                  .style = style,
                  .prefs = preferences});
    co_await wait(cancel);
    const Reply reply = next(editReplies);
    raise(reply);
    co_return reply.text.isEmpty() ? QStringLiteral("Edited: ") + text : reply.text;
}
