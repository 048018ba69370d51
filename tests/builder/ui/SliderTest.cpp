/*
 * Checks that the slider widget keeps its inner QSlider and its line edit in step both ways: typed
 * numbers move the slider, and a slider that moves rewrites the field. Typing is done with key
 * events, so the field's own handling of input takes part.
 */
#include "builder/ui/Slider.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both parts belong to the Slider they were found in and must not be used after it is gone.
struct SliderParts {
    QSlider* slider;
    QLineEdit* field;
};

SliderParts SliderPartsOf(Slider& slider)
{
    return { slider.findChild<QSlider*>(), slider.findChild<QLineEdit*>() };
}

// Empties the field first, then types one character at a time, so the widget reacts to each
// partial number as well as to the last. An empty text stops after the clearing.
void Retype(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(field, text);
}

TEST(Slider, FieldFollowsTheSliderAndMovesIt)
{
    Slider slider;
    slider.show();
    const SliderParts parts = SliderPartsOf(slider);
    ASSERT_TRUE(parts.slider && parts.field);
    EXPECT_TRUE(parts.field->text().isEmpty());
    QSignalSpy changed(&slider, &Slider::valueChanged);
    // The slider starts at 0, below the new minimum, so the range alone moves it to 1 and causes
    // the one signal.
    slider.setRange(1, 100);
    EXPECT_EQ(parts.slider->value(), 1);
    EXPECT_EQ(parts.field->text(), "1");
    EXPECT_EQ(changed.count(), 1);

    Retype(parts.field, "5");
    EXPECT_EQ(parts.slider->value(), 5);
    EXPECT_EQ(parts.field->text(), "5");
    // A number beyond the range stops the slider at its end, which the field then shows.
    Retype(parts.field, "500");
    EXPECT_EQ(parts.slider->value(), 100);
    EXPECT_EQ(parts.field->text(), "100");
}

// The field is rewritten only when the value changes. Cleared at 5, the slider drops to 1 and the
// field shows "1"; cleared at 1, nothing moves and the field stays blank.
TEST(Slider, ClearingTheFieldShowsTheMinimumOnlyWhenTheSliderMoved)
{
    struct Case {
        const char* name;
        int from;
        QString shown;
    };
    const Case cases[] = {
        { "from 5", 5, "1" },
        { "from 1", 1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slider slider;
        slider.show();
        const SliderParts parts = SliderPartsOf(slider);
        slider.setRange(1, 100);
        Retype(parts.field, QString::number(c.from));
        ASSERT_EQ(parts.slider->value(), c.from);
        Retype(parts.field, QString());
        EXPECT_EQ(parts.slider->value(), 1);
        EXPECT_EQ(parts.field->text(), c.shown);
    }
}

TEST(Slider, RangeAndStepsClampTheShownNumber)
{
    Slider slider;
    const SliderParts parts = SliderPartsOf(slider);
    slider.setValue(80);
    EXPECT_EQ(parts.field->text(), "80");
    slider.setRange(0, 50);
    EXPECT_EQ(parts.slider->value(), 50);
    EXPECT_EQ(parts.field->text(), "50");
    slider.setStep(5);
    EXPECT_EQ(parts.slider->singleStep(), 5);
    // The page step is three times the single step.
    EXPECT_EQ(parts.slider->pageStep(), 15);
    QSignalSpy changed(&slider, &Slider::valueChanged);
    slider.setValue(50);
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
