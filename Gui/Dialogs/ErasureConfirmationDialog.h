#pragma once

#include "Gui/Dialogs/ModalDialog.h"
#include "datastructs/StorageDevice.h"

#include <QString>

#include <vector>

class QPushButton;
class QWidget;

// The last question before drives are erased: the drives about to be erased, with
// "&Continue" and "&Abort". Abort is the default, so Enter, Escape and closing abort.
class ErasureConfirmationDialog : public ModalDialog {
    Q_OBJECT

public:
    // The flagged form explains that the listed drives are of a media type that needs
    // confirmation.
    ErasureConfirmationDialog(QWidget* parent, const std::vector<Common::DataStructs::StorageDevice>& devices,
                              bool mediaTypeWarning);

    // Blanks that line a column up: from the entry's own length and the column's widest.
    static QString ColumnFiller(int ownLength, int widestLength);
    static QString MediaText(int mediaType);

    QPushButton* ContinueButton() const { return continue_; }
    QPushButton* AbortButton() const { return abort_; }
    // The rows in list order.
    const std::vector<QWidget*>& Rows() const { return rows_; }

private:
    QWidget* CreateDeviceRow(const Common::DataStructs::StorageDevice& device, bool alternate);

    int widestDevice_ = 0;
    int widestSize_ = 0;
    int widestRow_ = 0;
    std::vector<QWidget*> rows_;
    QPushButton* continue_ = nullptr;
    QPushButton* abort_ = nullptr;
};
