// A window of the start-up program's controls, one group per page, for the Xvfb script.
// It answers on its standard streams: "READY" once shown; "where-NAME" with
// "PLACE NAME cx cy x y w h" (screen coordinates of the item named so, its centre first);
// "?" with one line of key=value pairs; "do-COMMAND" with what the window's act() answers
// (the stand-in models' replies); "quit" ends it with 0.
#include "MesaDriver.h"
#include "startup/qml/QmlModules.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString call(QObject* root, const char* function, const QString& argument = {})
{
    QVariant result;
    if (argument.isNull())
        QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result));
    else
        QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, argument));
    return result.toString();
}

void answer(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    pinMesaDriver();
    QGuiApplication app(argc, argv);
    if (QFontDatabase::addApplicationFont(QString::fromLatin1(QmlModules::FontResource)) < 0)
        std::cerr << "the font did not load" << std::endl;

    QQmlApplicationEngine engine;
    QmlModules::prepare(engine);
    // The issue-report page proposes its files in the folder the gallery runs in.
    engine.rootContext()->setContextProperty(QStringLiteral("galleryFolder"), QDir::currentPath());
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Gallery/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    // The start-up dialogs read the application object only when they open.
    engine.rootContext()->setContextProperty(QStringLiteral("app"), window->property("standInApp").value<QObject*>());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            answer(QStringLiteral("READY"));
        },
        Qt::SingleShotConnection);

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string text;
        if (!std::getline(std::cin, text)) {
            input.setEnabled(false);
            app.exit(1);
            return;
        }
        const QString line = QString::fromStdString(text).trimmed();
        if (line == QLatin1String("quit"))
            app.exit(0);
        else if (line == QLatin1String("?"))
            answer(call(window, "report"));
        else if (line.startsWith(QLatin1String("do-")))
            answer(call(window, "act", line.mid(3)));
        else if (line.startsWith(QLatin1String("where-")))
            answer(call(window, "place", line.mid(6)));
        else
            answer(QStringLiteral("UNKNOWN ") + line);
    });
    return app.exec();
}
