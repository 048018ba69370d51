#pragma once

#include "Gui/Widgets/FooterIconWidget.h"
#include "datastructs/Battery.h"

#include <QColor>

#include <vector>

// The footer's battery icon: an outline with a fill coloured by the mean charge level,
// a charging outline while any battery charges, and a pop-up with every battery's state.
class BatteryIndicator : public FooterIconWidget {
    Q_OBJECT
    Q_PROPERTY(QColor high READ High WRITE SetHigh)
    Q_PROPERTY(QColor medium READ Medium WRITE SetMedium)
    Q_PROPERTY(QColor low READ Low WRITE SetLow)

public:
    explicit BatteryIndicator(QWidget* parent = nullptr);

    void UpdateBatteries(const std::vector<Common::DataStructs::Battery>& batteries);

    int Level() const { return level_; }
    bool Charging() const { return charging_; }
    const QString& PopupText() const { return popupText_; }
    // The colour the fill is painted with at the current level.
    QColor FillColour() const;

    QColor High() const { return high_; }
    QColor Medium() const { return medium_; }
    QColor Low() const { return low_; }
    void SetHigh(const QColor& colour) { high_ = colour; }
    void SetMedium(const QColor& colour) { medium_ = colour; }
    void SetLow(const QColor& colour) { low_ = colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int level_ = 0;
    bool charging_ = false;
    QString popupText_;
    QColor high_;
    QColor medium_;
    QColor low_;
    QSvgRenderer* outline_ = nullptr;
    QSvgRenderer* chargingOutline_ = nullptr;
    QSvgRenderer* outlineHighlighted_ = nullptr;
    QSvgRenderer* chargingOutlineHighlighted_ = nullptr;
};
