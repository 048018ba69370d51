#include "startup/app/App.h"
#include "startup/app/Logger.h"
#include "startup/core/StartupOptions.h"
#include "startup/core/StartupVersion.h"
#include "startup/qml/QmlModules.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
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
