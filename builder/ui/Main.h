#pragma once

#include "builder/image/Options.h"

#include <QMainWindow>

// The wizard's main window, over the options record that start-up filled.
class Main : public QMainWindow {
    Q_OBJECT

public:
    explicit Main(Options options, QWidget* parent = nullptr);

private:
    Options m_options;
};
