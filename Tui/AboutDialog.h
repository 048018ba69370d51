#pragma once

#include "Tui/Dialog.h"

#include <memory>

namespace Tui {

class VBoxLayout;

// Names the product, its edition and version and says what it does. Ends on cmOK only.
class AboutDialog : public Dialog {
    Q_OBJECT

public:
    AboutDialog();
    ~AboutDialog() override;

    void handleEvent(Tk::Event& event) override;

private:
    std::unique_ptr<VBoxLayout> layout;
};

} // namespace Tui
