#include "AppIdentity.h"
#include "platform/linux/session/SingleInstance.h"
#include "platform/linux/session/TerminationSignals.h"
#include "shell/AppDelegate.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlino"));
    QApplication::setApplicationVersion(QStringLiteral(PARLINO_VERSION));
    QApplication::setDesktopFileName(AppIdentity::identifier());
    // The tray item keeps the application running when its window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claim())
        return 0; // the running instance comes forward instead

    // Logout and shutdown end the process with SIGTERM: quit through the event loop, so the
    // delegate's termination steps (cancel, discard the retained recording) still run.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::activated, &delegate, &AppDelegate::bringForward);
    delegate.launched();
    return app.exec();
}
