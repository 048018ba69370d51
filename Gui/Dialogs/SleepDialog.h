#pragma once

#include "Gui/Dialogs/ModalDialog.h"

// Asks whether the machine may sleep now to lift drive locks: "&Continue" accepts,
// "&Skip" and Escape reject. No timer: the asking worker waits for the operator.
class SleepDialog : public ModalDialog {
public:
    explicit SleepDialog(QWidget* parent = nullptr);
};
