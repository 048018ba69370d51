// The Qt Quick Test cases of the start-up program's QML modules, with the modules linked in
// as the program links them and a reader of the program's resources for the cases.
#include "FakeStartupApp.h"
#include "MesaDriver.h"
#include "startup/qml/QmlModules.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

class Resources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The lines of a resource text file, without the empty ones; empty when it is missing.
    Q_INVOKABLE QStringList lines(const QString& path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    Q_INVOKABLE bool exists(const QString& path) const { return QFile::exists(path); }

    // The names of a resource folder's files that match the pattern, sorted.
    Q_INVOKABLE QStringList files(const QString& folder, const QString& pattern) const
    {
        return QDir(folder).entryList({ pattern }, QDir::Files, QDir::Name);
    }
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        pinMesaDriver();
        QFontDatabase::addApplicationFont(QString::fromLatin1(QmlModules::FontResource));
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlModules::prepare(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("resourceFiles"), new Resources(engine));
        // The application object as the start-up window and dialogs read it; each case sets
        // the values and raises the signals.
        engine->rootContext()->setContextProperty(QStringLiteral("app"), new FakeStartupApp(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("APP_VERSION"), QStringLiteral("2.1.1"));
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(startup_qml, Setup)

#include "QuickTestMain.moc"
