#pragma once

class QQmlEngine;

// The start-up program's QML modules as an engine finds them: compiled into the program,
// their files in its resources under /qt/qml/. Before Qt 6.5 that folder is no default
// import path, so the engine is given it, and only it.
class QmlModules {
public:
    static constexpr const char* ImportPath = "qrc:/qt/qml";
    // Qt 6.4 cannot load a type from a module by name; the window is loaded by its file.
    static constexpr const char* MainUrl = "qrc:/qt/qml/TovStartup/qml/Main.qml";
    static constexpr const char* FontResource = ":/Lato-Regular.ttf";

    static void prepare(QQmlEngine& engine);
};
