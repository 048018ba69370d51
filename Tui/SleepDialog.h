#pragma once

#include "Tui/Dialog.h"

#include <memory>

class Options;

namespace Tui {

class VBoxLayout;

// Says that the machine is about to sleep (which lifts drive locks) and lets the operator
// skip it. Ends with cmOK ("OK", sleep now) or cmCancel ("Skip") only: Esc skips nothing.
class SleepDialog : public Dialog {
    Q_OBJECT

public:
    explicit SleepDialog(const Options& options);
    ~SleepDialog() override;

    void handleEvent(Tk::Event& event) override;
    static QString Text(int seconds);

private:
    std::unique_ptr<VBoxLayout> layout;
};

} // namespace Tui
