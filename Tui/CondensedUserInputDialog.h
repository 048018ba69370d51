#pragma once

#include "datastructs/CondensedInput.h"
#include "Tui/Dialog.h"

#include <map>
#include <memory>

namespace Tui {

class ComboBox;
class Label;
class LineEdit;
class MultipleSelectionComboBox;
class VBoxLayout;

// "Update User Fields": every user field of one request on one form. OK checks that
// required fields have values and that values match their fields' patterns, writes the
// values into the request and ends the run; it is the only way out.
class CondensedUserInputDialog : public Dialog {
    Q_OBJECT

public:
    explicit CondensedUserInputDialog(std::shared_ptr<Common::DataStructs::CondensedInput> input);
    ~CondensedUserInputDialog() override;

    void handleEvent(Tk::Event& event) override;
    bool Validate();
    QString ErrorText() const;

    struct Entry {
        LineEdit* line = nullptr;
        ComboBox* combo = nullptr;
        MultipleSelectionComboBox* multi = nullptr;
        bool required = false;
        bool isTextField = true;
        bool isMultiSelect = false;
        std::string pattern;
    };
    const std::map<int, Entry>& Entries() const { return entries; }

private:
    std::string ValueOf(const Entry& entry) const;

    std::shared_ptr<Common::DataStructs::CondensedInput> input;
    Label* errorLine = nullptr;
    std::map<int, Entry> entries;
    std::unique_ptr<VBoxLayout> layout;
};

} // namespace Tui
