#include "Gui/Widgets/BatteryIndicator.h"

#include "Gui/Widgets/FooterPopup.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using Common::DataStructs::Battery;

namespace {

Battery MakeBattery(std::uint64_t current, std::uint64_t full, int state = 2)
{
    Battery battery;
    battery.CurrentCapacity = current;
    battery.FullCapacity = full;
    battery.State = state;
    return battery;
}

// The colour in the middle of the painted fill.
QColor FillCentre(BatteryIndicator& indicator)
{
    const QImage image = indicator.grab().toImage();
    const double ratio = image.devicePixelRatio();
    const int left = (indicator.width() - 26) / 2 + 1;
    const double fillWidth = 22.0 * indicator.Level() / 100.0;
    const int x = static_cast<int>((left + fillWidth / 2) * ratio);
    const int y = static_cast<int>((indicator.height() / 2) * ratio);
    return image.pixelColor(x, y);
}

} // namespace

TEST(BatteryIndicatorTest, LevelsPickTheirColours)
{
    struct Case {
        std::vector<Battery> batteries;
        int level;
        QColor styled;
        QColor unstyled;
    };
    const QColor high("#00A525"), medium("#FAC810"), low("#E60006");
    const Case cases[] = {
        { { MakeBattery(100, 100), MakeBattery(41, 100) }, 70, high, Qt::green },
        { { MakeBattery(20, 100) }, 20, low, Qt::red },
        { { MakeBattery(21, 100) }, 21, medium, QColor(255, 165, 0) },
        { { MakeBattery(50, 100) }, 50, medium, QColor(255, 165, 0) },
        { { MakeBattery(51, 100) }, 51, high, Qt::green },
        { { MakeBattery(5200, 5000) }, 100, high, Qt::green },
    };
    for (const Case& c : cases) {
        BatteryIndicator styled;
        styled.UpdateBatteries(c.batteries);
        EXPECT_EQ(styled.Level(), c.level);
        EXPECT_EQ(FillCentre(styled), c.styled) << c.level;

        BatteryIndicator plain;
        plain.ensurePolished();
        plain.SetHigh({});
        plain.SetMedium({});
        plain.SetLow({});
        plain.UpdateBatteries(c.batteries);
        EXPECT_EQ(FillCentre(plain), c.unstyled) << c.level;
    }
}

TEST(BatteryIndicatorTest, PopupTextAndChargingOutline)
{
    BatteryIndicator indicator;
    indicator.UpdateBatteries({ MakeBattery(50, 100, 2), MakeBattery(30, 0, 1) });
    EXPECT_TRUE(indicator.Charging());
    EXPECT_EQ(indicator.Level(), 25);
    EXPECT_EQ(indicator.PopupText(),
              "<div style='white-space: pre;'><h3 style='margin-bottom:0px;'>Battery status</h3><br>"
              "<b>Battery 1</b><br>Level: 50%  Status: Discharging<br>"
              "<b>Battery 2</b><br>Level: 0%  Status: Charging</div>");

    // At the same level, any charging battery switches to the charging outline.
    indicator.UpdateBatteries({ MakeBattery(50, 100, 3), MakeBattery(50, 100, 1) });
    EXPECT_TRUE(indicator.Charging());
    const QImage charging = indicator.grab().toImage();
    indicator.UpdateBatteries({ MakeBattery(50, 100, 3), MakeBattery(50, 100, 2) });
    EXPECT_FALSE(indicator.Charging());
    const QImage plain = indicator.grab().toImage();
    EXPECT_NE(charging, plain);

    indicator.UpdateBatteries({});
    EXPECT_EQ(indicator.Level(), 0);
    EXPECT_EQ(indicator.PopupText(),
              "<div style='white-space: pre;'><h3 style='margin-bottom:0px;'>Battery status</h3><br></div>");
}
