#include "AppDelegate.h"
#include "SingleInstance.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlino"));
    QApplication::setApplicationVersion(QStringLiteral(PARLINO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.kestrune.Parlino"));
    // The tray item keeps the application running when its window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claim())
        return 0; // the running instance comes forward instead

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::activated, &delegate, &AppDelegate::bringForward);
    delegate.launched();
    return app.exec();
}
