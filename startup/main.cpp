#include "startup/app/App.h"
#include "startup/app/Logger.h"
#include "startup/core/StartupOptions.h"
#include "startup/core/StartupVersion.h"
#include "startup/qml/QmlModules.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>

#ifndef _WIN32
#include <dlfcn.h>
#endif

int main(int argc, char* argv[])
{
#ifndef _WIN32
    // Mesa's software driver, unloaded with the last GL context, leaves its globals to the
    // leak check at exit as unowned; kept loaded they stay reachable.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
#endif
    Logger::instance().open(Logger::defaultPath());
    qInstallMessageHandler(&Logger::messageHandler);
    StartupOptions::instance().parse(argc, argv);

    int exitCode = 0;
    {
        QGuiApplication application(argc, argv);
        QCoreApplication::setApplicationVersion(StartupVersion::text());
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/program.ico")));
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(QmlModules::FontResource)) < 0)
            qWarning() << "Failed to load application font: Lato-Regular.ttf";
        auto* app = new App(&application);
        app->loadUi();
        exitCode = application.exec();
        delete app;
    }
    return exitCode;
}
