#pragma once

#include "Gui/Dialogs/ModalDialog.h"

class Options;

// Asks whether the machine may sleep now to lift drive locks: "&Continue" accepts,
// "&Skip" and Escape reject. No timer: the asking worker waits for the operator.
class SleepDialog : public ModalDialog {
public:
    explicit SleepDialog(const Options& options, QWidget* parent = nullptr);
};
