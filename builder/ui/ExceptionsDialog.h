#pragma once

#include "builder/ErrorStatus.h"
#include "builder/ui/ModalDialog.h"

#include <QList>

// The exceptions a build collected, one row each, in a list that scrolls down.
class ExceptionsDialog : public ModalDialog {
    Q_OBJECT

public:
    explicit ExceptionsDialog(const QList<ErrorStatus>& exceptions, QWidget* parent = nullptr);

    static QWidget* createRow(const ErrorStatus& status, bool withSeparator);
};
