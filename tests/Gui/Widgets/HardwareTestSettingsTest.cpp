#include "Gui/Widgets/HardwareTestSettings.h"

#include "Gui/Widgets/PageWidgets.h"
#include "HardwareTests/src/core/EthernetTest.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using PageWidgets::Button;
using PageWidgets::EditBeside;
using PageWidgets::Text;
namespace Name = Common::OptionNames;

namespace {

// The widget of type T in the row of the first label with this text (the page's rows
// are label, editor and, for sliders, a value label).
template <class T>
T* Beside(const QWidget* page, const QString& labelText, int nth = 0)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() != labelText || !label->parentWidget() || nth-- > 0) {
            continue;
        }
        QList<QLayout*> pending { label->parentWidget()->layout() };
        while (!pending.isEmpty()) {
            QLayout* current = pending.takeFirst();
            bool holdsLabel = false;
            T* found = nullptr;
            for (int i = 0; current && i < current->count(); ++i) {
                QLayoutItem* item = current->itemAt(i);
                holdsLabel = holdsLabel || item->widget() == label;
                if (auto* widget = qobject_cast<T*>(item->widget()); widget && !found && item->widget() != label) {
                    found = widget;
                }
                if (item->layout()) {
                    pending << item->layout();
                }
            }
            if (holdsLabel && found) {
                return found;
            }
        }
    }
    ADD_FAILURE() << "nothing beside " << labelText.toStdString();
    return nullptr;
}

// The value label after a slider in its row.
QLabel* ValueOf(const QWidget* page, const QString& labelText, int nth = 0)
{
    QSlider* slider = Beside<QSlider>(page, labelText, nth);
    QLayout* row = nullptr;
    QList<QLayout*> pending { slider->parentWidget()->layout() };
    while (!pending.isEmpty() && !row) {
        QLayout* current = pending.takeFirst();
        for (int i = 0; i < current->count(); ++i) {
            if (current->itemAt(i)->widget() == slider) {
                row = current;
            } else if (current->itemAt(i)->layout()) {
                pending << current->itemAt(i)->layout();
            }
        }
    }
    for (int i = 0; row && i + 1 < row->count(); ++i) {
        if (row->itemAt(i)->widget() == slider) {
            return qobject_cast<QLabel*>(row->itemAt(i + 1)->widget());
        }
    }
    ADD_FAILURE() << "no value label for " << labelText.toStdString();
    return nullptr;
}

struct HardwareTestPage {
    HardwareTestSettings page;

    HardwareTestPage() { page.show(); }
    void Load(Options& options) { PageWidgets::LoadBlocked(page, options); }
    QCheckBox* Box(const QString& text) { return Button<QCheckBox>(&page, text); }
    void Click(const QString& text) { Button<QToolButton>(&page, text)->click(); }
};

} // namespace

TEST(HardwareTestSettingsTest, OnlyBuildableTestsShowAndHiddenOnesKeepTheirOptions)
{
    HardwareTestPage p;
    Options options;
    options.SetBool(Name::TestTouchbar, true);
    options.SetBool(Name::TestTrackpad, true);
    options.SetBool(Name::TestKeyboard, true);
    options.SetString(Name::TestKeyboardLanguage, "fi");
    p.Load(options);
    // The ticked keyboard test shows its settings.
    EXPECT_TRUE(Beside<QComboBox>(&p.page, "Language:")->isVisible());

    QStringList visible;
    for (QCheckBox* box : p.page.findChildren<QCheckBox*>()) {
        if (box->isVisible()) {
            visible << box->text();
        }
    }
    EXPECT_EQ(visible,
              QStringList({
                  "Enable Processor Test",
                  "Enable Built-In Display Test*",
                  "Enable External Display Test*",
                  "Enable Mouse Test*",
                  "Enable Keyboard Test*",
                  "Enable Bluetooth Test",
                  "Enable Ethernet Test",
                  "Enable Wireless Test",
                  "Enable Wireless Passive Scan",
                  "Enable Memory Test",
                  "Enable Microphone Test*",
                  "Enable USB Ports Test*",
                  "Enable Speakers Test*",
                  "Enable Battery Test*",
                  "Enable Battery Health Check",
                  "Enable Webcam Test*",
                  "Enable Headphone Jack Test*",
              }));
    EXPECT_TRUE(p.Box("Enable Touchbar Test*")->isChecked());
    EXPECT_FALSE(p.Box("Enable Touchbar Test*")->isEnabled());

    p.Click("Select &All");
    EXPECT_TRUE(p.Box("Enable Processor Test")->isChecked());
    EXPECT_TRUE(p.Box("Enable Ethernet Test")->isChecked());
    EXPECT_TRUE(p.Box("Enable Memory Test")->isChecked());
    p.Click("&Deselect All");
    EXPECT_FALSE(p.Box("Enable Memory Test")->isChecked());
    EXPECT_TRUE(p.Box("Enable Touchbar Test*")->isChecked());
    EXPECT_TRUE(p.Box("Enable Trackpad Test*")->isChecked());
    EXPECT_FALSE(p.Box("Enable Keyboard Test*")->isChecked());
    EXPECT_FALSE(Beside<QComboBox>(&p.page, "Language:")->isVisible());

    p.page.Save(options);
    EXPECT_TRUE(options.IsSet(Name::TestTouchbar) && options.GetBool(Name::TestTouchbar));
    EXPECT_TRUE(options.IsSet(Name::TestTrackpad) && options.GetBool(Name::TestTrackpad));
    EXPECT_FALSE(options.IsSet(Name::TestKeyboard));
    EXPECT_FALSE(options.IsSet(Name::TestKeyboardLanguage));
    EXPECT_FALSE(options.IsSet(Name::TestMemory));
}

TEST(HardwareTestSettingsTest, SelectionButtonsTickThroughTheBoxesOwnHandling)
{
    HardwareTestPage p;
    Options options;
    options.SetBool(Name::TestMemory, true);
    options.SetInt(Name::TestMemoryDuration, 7);
    options.SetInt(Name::TestProcessorDuration, 9);
    p.Load(options);
    EXPECT_EQ(Beside<QSlider>(&p.page, "Test Duration:", 1)->value(), 7);
    // Off when loaded: its parameters are back at their initial values.
    EXPECT_EQ(Beside<QSlider>(&p.page, "Test Duration:", 0)->value(), 1);

    QSignalSpy modified(&p.page, &SettingsWidget::SettingsModified);
    p.Click("Select N&on-Interactive");
    EXPECT_GT(modified.count(), 0);
    EXPECT_TRUE(p.Box("Enable Processor Test")->isChecked());
    EXPECT_TRUE(Beside<QSlider>(&p.page, "Test Duration:", 0)->isVisible());
    EXPECT_EQ(ValueOf(&p.page, "Test Duration:", 0)->text(), "1 minute(s)");

    // Unticking a test removes it and its parameters; nothing is stored as false.
    p.Box("Enable Memory Test")->setChecked(false);
    EXPECT_FALSE(Beside<QSlider>(&p.page, "Test Duration:", 1)->isVisible());
    p.page.Save(options);
    EXPECT_TRUE(options.IsSet(Name::TestProcessor) && options.GetBool(Name::TestProcessor));
    EXPECT_EQ(options.GetInt(Name::TestProcessorDuration), 1);
    EXPECT_FALSE(options.IsSet(Name::TestMemory));
    EXPECT_FALSE(options.IsSet(Name::TestMemoryDuration));
    EXPECT_FALSE(options.IsSet(Name::TestKeyboard));
}

TEST(HardwareTestSettingsTest, AcceptedListsLimitTheRequiredCount)
{
    HardwareTestPage p;
    struct Row {
        QString list;
        QString count;
    };
    for (const Row& row : { Row { "Accepted Devices:", "Required Number of Devices:" },
                            Row { "Accepted SSIDs:", "Required Number of SSIDs:" } }) {
        SCOPED_TRACE(row.list.toStdString());
        QLineEdit* list = EditBeside(&p.page, row.list);
        QSlider* count = Beside<QSlider>(&p.page, row.count);
        count->setValue(5);
        list->setText("alpha,,beta, ,gamma");
        EXPECT_EQ(count->maximum(), 3);
        EXPECT_EQ(count->value(), 3);
        list->clear();
        EXPECT_EQ(count->maximum(), 30);
        EXPECT_EQ(count->value(), 3);
    }

    // The names are loaded before the count they limit.
    Options options;
    options.SetBool(Name::TestBluetooth, true);
    options.SetInt(Name::TestBluetoothRequiredDevices, 5);
    options.SetString(Name::TestBluetoothAcceptedDevices, "one,two");
    p.Load(options);
    EXPECT_EQ(Beside<QSlider>(&p.page, "Required Number of Devices:")->value(), 2);

    // A blank list is removed, not stored.
    EditBeside(&p.page, "Accepted Devices:")->setText("  ");
    p.page.Save(options);
    EXPECT_FALSE(options.IsSet(Name::TestBluetoothAcceptedDevices));
}

TEST(HardwareTestSettingsTest, DraggingLandsOnStepsAndTheWheelMovesNothing)
{
    HardwareTestPage p;
    QSlider* timeout = Beside<QSlider>(&p.page, "Scan Timeout:");
    timeout->setSliderDown(true);
    timeout->setSliderPosition(47);
    timeout->setSliderDown(false);
    EXPECT_EQ(timeout->value(), 45);
    EXPECT_EQ(ValueOf(&p.page, "Scan Timeout:")->text(), "45 seconds");

    Options options;
    options.SetBool(Name::TestBluetooth, true);
    options.SetInt(Name::TestBluetoothScanTimeout, 47);
    p.Load(options);
    EXPECT_EQ(timeout->value(), 47);

    for (QSlider* slider : p.page.findChildren<QSlider*>()) {
        const int before = slider->value();
        QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        EXPECT_EQ(slider->value(), before);
    }
}

TEST(HardwareTestSettingsTest, ComboBoxesStoreTheirItemsData)
{
    HardwareTestPage p;
    Options options;
    options.SetBool(Name::TestKeyboard, true);
    options.SetString(Name::TestKeyboardFormFactor, "compact");
    options.SetString(Name::TestKeyboardLanguage, "uk");
    p.Load(options);
    QComboBox* form = Beside<QComboBox>(&p.page, "Form Factor:");
    QComboBox* language = Beside<QComboBox>(&p.page, "Language:");
    EXPECT_EQ(form->currentText(), "Compact");
    EXPECT_EQ(language->currentIndex(), -1);
    p.page.Save(options);
    EXPECT_EQ(Text(options, Name::TestKeyboardFormFactor), "compact");
    EXPECT_EQ(Text(options, Name::TestKeyboardLanguage), "");

    language->setCurrentText("Japanese");
    p.page.Save(options);
    EXPECT_EQ(Text(options, Name::TestKeyboardLanguage), "jp");

    // Off: the boxes go back to their first items.
    options.Remove(Name::TestKeyboard);
    p.Load(options);
    EXPECT_EQ(language->currentText(), "English - US");
}

TEST(HardwareTestSettingsTest, TargetsAndThePassPhrase)
{
    HardwareTestPage p;
    QLineEdit* target = EditBeside(&p.page, "Target IP/URL:");
    p.Box("Enable Ethernet Test")->setChecked(true);
    EXPECT_EQ(target->text(), zkq::vormish::EthernetTest::defaultTarget());

    // Only blanks is not empty: the field keeps them, the option gets them trimmed.
    target->setText("   ");
    emit target->editingFinished();
    EXPECT_EQ(target->text(), "   ");
    Options options;
    p.page.Save(options);
    EXPECT_EQ(Text(options, Name::TestEthernetTarget), "");

    options.SetBool(Name::TestWireless, true);
    p.Load(options);
    QLineEdit* password = EditBeside(&p.page, "Target SSID Password:");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EditBeside(&p.page, "Target SSID:")->setText("  corridor ");
    password->setText(" open sesame  ");
    p.page.Save(options);
    EXPECT_EQ(Text(options, Name::TestWirelessTargetSsid), "corridor");
    EXPECT_EQ(Text(options, Name::TestWirelessTargetSsidPassword), " open sesame  ");

    password->clear();
    p.page.Save(options);
    EXPECT_FALSE(options.IsSet(Name::TestWirelessTargetSsidPassword));
}
