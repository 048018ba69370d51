#pragma once

#include "Tui/ChoiceDialog.h"
#include "reimaging/ImageCatalogue.h"

#include <list>

#include <string>
#include <vector>

namespace Tui {

class ComboBox;

// Picks the image a re-imaging restores. "Select" with an image chosen writes its file to
// the answer and ends with cmOK; "Cancel" ends with cmCancel and leaves the answer as it was.
class SelectImageDialog : public ChoiceDialog {
    Q_OBJECT

public:
    // The images are shown by name; the answer is the chosen one's file, which the restore
    // opens.
    SelectImageDialog(const std::list<tov::imaging::ImageInfo>& images, std::string* answer);
    // Names that are their own files.
    SelectImageDialog(std::vector<std::string> names, std::string* answer);
    ComboBox* ImageBox() const { return box; }

private:
    bool Accept() override;

    std::vector<std::string> names;
    std::vector<std::string> files;
    std::string* answer;
    ComboBox* box = nullptr;
};

} // namespace Tui
