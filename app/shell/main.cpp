#include "AppIdentity.h"
#include "control/DictationService.h"
#include "platform/linux/session/SingleInstance.h"
#include "platform/linux/session/TerminationSignals.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLine.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("Parlino"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARLINO_VERSION));

    // A command (a verb, --help, --version) runs without a display and ends.
    if (CommandLine::isCommand(argc, argv)) {
        QCoreApplication app(argc, argv);
        CommandLine command;
        if (const std::optional<int> status = command.parse(app.arguments()))
            return *status;
        const int status = command.execute();
        // Qt 6.4's D-Bus thread may still read from the bus while static objects are torn
        // down, and then complains on stderr, which is the command's output: end here.
        std::fflush(nullptr);
        std::_Exit(status);
    }

    QApplication app(argc, argv);
    QApplication::setDesktopFileName(AppIdentity::identifier());
    // The tray item keeps the application running when its window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt has taken its own options; anything left must be ours.
    if (const std::optional<int> status = CommandLine().parse(app.arguments()))
        return *status;

    // Calls that come before the controller exists wait for it.
    DictationService control;
    control.publish(QDBusConnection::sessionBus());
    SingleInstance instance;
    if (!instance.claim())
        return 0; // the running instance comes forward instead

    // Logout and shutdown end the process with SIGTERM: quit through the event loop, so the
    // delegate's termination steps (cancel, discard the retained recording) still run.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    AppDelegate delegate;
    delegate.launched();
    // After launching: a call that came meanwhile finds the stored key being verified.
    control.attach(delegate.studio(), [&delegate] { delegate.bringForward(); });
    return app.exec();
}
