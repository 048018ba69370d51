#include "builder/ui/Main.h"

#include <QCoreApplication>

Main::Main(Options options, QWidget* parent)
    : QMainWindow(parent)
    , m_options(std::move(options))
{
    setWindowTitle(QCoreApplication::applicationName());
    resize(800, 600);
}
