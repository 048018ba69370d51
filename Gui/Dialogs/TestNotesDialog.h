#pragma once

#include "Gui/Dialogs/ModalDialog.h"
#include "datastructs/TestResultInfo.h"

class QLabel;
class QTextEdit;

// Shows a finished hardware test's result and takes an optional comment of at most 255
// characters: "&Submit" accepts, "S&kip", the close button and Escape reject.
class TestNotesDialog : public ModalDialog {
public:
    TestNotesDialog(const QString& testName, const Common::DataStructs::TestResultInfo& result,
                    QWidget* parent = nullptr);

    QString GetComments() const;
    void OnCommentsChanged();

    QTextEdit* CommentBox() const { return comments_; }
    QLabel* Counter() const { return counter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTextEdit* comments_ = nullptr;
    QLabel* counter_ = nullptr;
};
