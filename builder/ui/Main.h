#pragma once

#include "builder/image/Options.h"

#include <QMainWindow>

class CentralWidget;

// The wizard's main window, over the options record that start-up filled. Closing it
// while a build runs stops the build first.
class Main : public QMainWindow {
    Q_OBJECT

public:
    explicit Main(const Options& options, QWidget* parent = nullptr);

    CentralWidget* wizard() const { return m_wizard; }
    // The application name and version, then the embedded product or "(Multiple Products)".
    static QString windowTitleFor(const Options& options);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CentralWidget* m_wizard = nullptr;
};
