#pragma once

#include "datastructs/DeviceNotification.h"

#include <QLabel>

// One coloured badge of a drive's notification, or of a report's result.
class StatusLabel : public QLabel {
    Q_OBJECT

public:
    enum Kind { None = 0, Info = 1, Success = 2, Warning = 3, Error = 4 };

    explicit StatusLabel(const Common::DataStructs::DeviceNotification& notification, QWidget* parent = nullptr);
    StatusLabel(int kind, const QString& text, const QString& toolTip, QWidget* parent = nullptr);

    void SetState(int kind);
    int State() const { return state_; }
    int Code() const { return code_; }

    // The size the status row lays the badge out with.
    int LayoutWidth() const;
    int LayoutHeight() const;

private:
    void Build(const QString& text, const QString& toolTip, int kind);

    int code_ = -1;
    int state_ = None;
};
