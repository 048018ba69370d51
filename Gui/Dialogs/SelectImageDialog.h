#pragma once

#include "Gui/Dialogs/ModalDialog.h"
#include "reimaging/ImageCatalogue.h"

#include <list>
#include <string>

class QComboBox;
class QPushButton;

// The image a workflow's re-imaging restores, chosen by the operator. "Save" answers the
// chosen entry's file (empty when none is chosen); "Cancel" leaves the answer as it was.
class SelectImageDialog : public ModalDialog {
    Q_OBJECT

public:
    SelectImageDialog(const std::list<tov::imaging::ImageInfo>& images, std::string& response,
                      QWidget* parent = nullptr);

    QComboBox* ImageList() const { return list_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    std::string& response_;
    QComboBox* list_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
