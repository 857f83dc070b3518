#include "shell/RemoteDictation.h"

#include "AppIdentity.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {
// A first start verifies the stored key before it records: that is one request to the provider.
constexpr int callTimeoutMs = 60000;
// Long enough for a cold start on a slow machine.
constexpr int launchTimeoutMs = 30000;
} // namespace

RemoteDictation::RemoteDictation(const QDBusConnection& bus) : m_bus(bus) {}

bool RemoteDictation::running() const {
    return m_bus.interface()->isServiceRegistered(AppIdentity::identifier()).value();
}

bool RemoteDictation::launch() {
    // Waits for the name from before starting anything, so that it cannot be missed.
    QDBusServiceWatcher watcher(AppIdentity::identifier(), m_bus,
                                QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);

    // This same executable, not the one the bus's activation file names: an installed package
    // must not stand in for the build being run.
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return false;
    if (running())
        return true;
    QTimer::singleShot(launchTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return running();
}

std::optional<QString> RemoteDictation::call(const QString& method) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(AppIdentity::identifier(), AppIdentity::objectPath(),
                                       AppIdentity::dictationInterface(), method);
    message.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return std::nullopt;
}

std::optional<QString> RemoteDictation::phase() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        AppIdentity::identifier(), AppIdentity::objectPath(),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << AppIdentity::dictationInterface() << QStringLiteral("Phase");
    message.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString();
}
