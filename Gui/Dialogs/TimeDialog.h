#pragma once

#include "Gui/Dialogs/ModalDialog.h"

#include <QByteArray>

class QComboBox;
class QDateTimeEdit;

// Edits the date, time and time zone the footer's clock shows. Zones are listed by their
// offset from UTC now and their Windows id; picking another zone converts the shown time
// so it still names the same instant. It applies nothing itself.
class TimeDialog : public ModalDialog {
    Q_OBJECT

public:
    // The clock's text format, shared with the footer and the platform's date setter.
    static constexpr const char* ClockFormat = "MMM dd, yyyy hh:mm AP";

    explicit TimeDialog(const QString& currentTime, QWidget* parent = nullptr);

    // "(UTC -3:30)" for an offset in seconds.
    static QString OffsetText(int seconds);

    QString DateTimeText() const;
    QString TimeZoneId() const;

    QDateTimeEdit* Editor() const { return editor_; }
    QComboBox* Zones() const { return zones_; }

private:
    void OnZoneChanged(int index);

    QDateTimeEdit* editor_ = nullptr;
    QComboBox* zones_ = nullptr;
    QByteArray currentZone_;
};
