#pragma once

#include <QMainWindow>

class CentralWidget;
class Controller;

namespace Gui {

// The graphical front end's one top-level window: framed outside Windows PE, covering
// the screen in it. The Controller starts only once every connection is made.
class Main : public QMainWindow {
    Q_OBJECT

public:
    explicit Main(Controller& controller, QWidget* parent = nullptr);

    CentralWidget* Central() const { return central_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Controller& controller_;
    CentralWidget* central_ = nullptr;
};

} // namespace Gui
