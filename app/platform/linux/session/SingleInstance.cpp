/*
 * Settles which process is the running instance by trying to register the application's identifier
 * on the session bus.
 */
#include "platform/linux/session/SingleInstance.h"
#include "AppIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

bool SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    const QString service = AppIdentity::identifier();
    // DontQueueService makes a taken name fail at once instead of leaving this process waiting in
    // line for it.
    const auto reply =
        bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    // The reply is ignored: even if the owner does not answer within 2 seconds, this process is
    // not the instance.
    bus.call(QDBusMessage::createMethodCall(service, AppIdentity::objectPath(),
                                            AppIdentity::dictationInterface(),
                                            QStringLiteral("ShowWindow")),
             QDBus::Block, 2000);
    return false;
}
