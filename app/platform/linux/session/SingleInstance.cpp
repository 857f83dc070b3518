#include "platform/linux/session/SingleInstance.h"
#include "AppIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
const QString service = AppIdentity::identifier();
const QString path =
    QLatin1Char('/') + AppIdentity::identifier().replace(QLatin1Char('.'), QLatin1Char('/'));
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

bool SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
    const auto reply =
        bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    bus.unregisterObject(path);
    bus.call(QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Activate")),
             QDBus::Block, 2000);
    return false;
}

void SingleInstance::Activate() {
    emit activated();
}
