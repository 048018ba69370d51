#include "startup/qml/QmlModules.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// The library modules' plugins are linked in, not loaded: their qmldir files name them as
// optional, so the engine binds each module to the instance registered here.
Q_IMPORT_QML_PLUGIN(Corvane_StylePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TovCommonPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TovCommon_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TovCommon_DialogsPlugin)

// The program's own module has no plugin to pull its registration out of the static
// library; naming the registration function does.
void qml_register_types_TovStartup();

void QmlModules::prepare(QQmlEngine& engine)
{
    [[maybe_unused]] volatile auto registration = &qml_register_types_TovStartup;
    engine.addImportPath(QString::fromLatin1(ImportPath));
}
