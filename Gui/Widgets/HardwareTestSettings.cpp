#include "Gui/Widgets/HardwareTestSettings.h"

#include "Gui/Utils/Initialization.h"
#include "HardwareTests/src/core/EthernetTest.h"
#include "HardwareTests/src/gui/TestFactory.h"
#include "HardwareTests/src/gui/TestIds.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace Name = Common::OptionNames;
namespace Ids = zkq::vormish::TestIds;

namespace {

struct TestRow {
    int id;
    const char* text;
    const char* toolTip;
    const char* option;
};

// The tests in the order their boxes stand on the page; a text ending in "*" marks an
// interactive test.
const std::array<TestRow, 19> TestRows { {
    { Ids::Processor, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Processor Test"),
      QT_TRANSLATE_NOOP("HardwareTestSettings", "Enables a stress test to be performed on the CPU."),
      Name::TestProcessor },
    { Ids::BuiltInDisplay, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Built-In Display Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing for the built-in display. Five colors will be shown, which\ncan highlight "
                        "if any pixels in the display are stuck/dead."),
      Name::TestDisplay },
    { Ids::ExternalDisplay, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable External Display Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing for an attached display. Five colors will be shown, which\ncan highlight if "
                        "any pixels in the display are stuck/dead."),
      Name::TestDisplayExternal },
    { Ids::Mouse, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Mouse Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing for the mouse. Movement will be assessed, as well\nas the primary mouse "
                        "functions (i.e. clicks and scrolling)."),
      Name::TestMouse },
    { Ids::Keyboard, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Keyboard Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing for the keyboard. The test will allow for a\nsimple spot check of all the "
                        "keys the user wishes to test."),
      Name::TestKeyboard },
    { Ids::Bluetooth, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Bluetooth Test"),
      QT_TRANSLATE_NOOP("HardwareTestSettings", "Enables scanning tests for a device's bluetooth interface."),
      Name::TestBluetooth },
    { Ids::Ethernet, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Ethernet Test"),
      QT_TRANSLATE_NOOP("HardwareTestSettings", "Enables tests for a device's available ethernet network interfaces."),
      Name::TestEthernet },
    { Ids::Wifi, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Wireless Test"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables connectivity tests for a device's wireless network interface."),
      Name::TestWireless },
    { Ids::WifiPassive, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Wireless Passive Scan"),
      QT_TRANSLATE_NOOP("HardwareTestSettings", "Enables scanning tests for a device's wireless network interface."),
      Name::TestWirelessPassiveScan },
    { Ids::Memory, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Memory Test"),
      QT_TRANSLATE_NOOP("HardwareTestSettings", "Enables testing of the system's unused and available memory."),
      Name::TestMemory },
    { Ids::Microphone, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Microphone Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing of the microphone by displaying periodic\nsamples of tester's digitized "
                        "voice input."),
      Name::TestMicrophone },
    { Ids::UsbPorts, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable USB Ports Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing for a device's USB ports\nby checking the detection of a USB device\nin "
                        "each available port on the machine."),
      Name::TestUsbPorts },
    { Ids::Speakers, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Speakers Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings", "Enables testing of the speakers by playing a sample audio file."),
      Name::TestSpeakers },
    { Ids::BatteryDischarge, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Battery Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing of the system's battery\nby putting the system under stress\nwhilst "
                        "monitoring capacity levels."),
      Name::TestBattery },
    { Ids::BatteryHealth, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Battery Health Check"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing of the system's battery\nto determine it's current health level."),
      Name::TestBatteryHealth },
    { Ids::Webcam, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Webcam Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing of the webcam by taking and displaying\na single image captured from the "
                        "webcam device."),
      Name::TestWebcam },
    { Ids::Headphones, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Headphone Jack Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings", "Enables testing of the audio jack by playing a sample audio file."),
      Name::TestHeadphoneJack },
    { Ids::Touchbar, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Touchbar Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing of the touchbar by displaying prompts and detecting inputs."),
      Name::TestTouchbar },
    { Ids::Trackpad, QT_TRANSLATE_NOOP("HardwareTestSettings", "Enable Trackpad Test*"),
      QT_TRANSLATE_NOOP("HardwareTestSettings",
                        "Enables testing of the trackpad by detecting inputs over the entire pad area."),
      Name::TestTrackpad },
} };

// The tests "Select Non-Interactive" ticks; it unticks every other one.
constexpr std::array<int, 7> NonInteractiveTests { Ids::BatteryHealth, Ids::Bluetooth, Ids::Ethernet,   Ids::Memory,
                                                   Ids::Processor,     Ids::Wifi,      Ids::WifiPassive };

// The largest required count while no accepted list limits it.
constexpr int MaximumRequiredCount = 30;
constexpr int SliderWidth = 180;
constexpr int FieldWidth = 200;
constexpr int DefaultRssi = -55;
constexpr int DefaultScanTimeout = 30;

QString SliderText(int value, const QString& unit)
{
    return QStringLiteral("%1 %2").arg(value).arg(unit);
}

} // namespace

HardwareTestSettings::HardwareTestSettings(QWidget* parent)
    : SettingsWidget(parent)
{
    auto* page = Gui::Utils::CreateVBoxLayout(this);

    auto* selection = Gui::Utils::CreateHBoxLayout();
    const std::array<std::pair<QString, SelectMode>, 3> selectors { {
        { tr("Select &All"), SelectMode::All },
        { tr("&Deselect All"), SelectMode::None },
        { tr("Select N&on-Interactive"), SelectMode::NonInteractive },
    } };
    for (std::size_t i = 0; i < selectors.size(); ++i) {
        if (i > 0) {
            selection->addWidget(new QLabel(QStringLiteral("|")));
        }
        QToolButton* button = Gui::Utils::CreateToolButton(selectors[i].first);
        const SelectMode mode = selectors[i].second;
        connect(button, &QToolButton::clicked, this, [this, mode] {
            SelectTests(mode);
        });
        selection->addWidget(button);
    }
    selection->addStretch();
    page->addLayout(selection);

    auto* legend = new QLabel(tr("* Indicates interactive test. Technician input required"));
    QFont legendFont = legend->font();
    legendFont.setItalic(true);
    legendFont.setPointSize(6);
    legend->setFont(legendFont);
    legend->setStyleSheet(QStringLiteral("QLabel{font-size: 8pt;}"));
    page->addWidget(legend);
    page->addSpacing(10);

    // The toggle handlers keep indexes into the list, which never grows after this.
    tests_.reserve(TestRows.size());
    for (const TestRow& row : TestRows) {
        Test& test = tests_.emplace_back();
        test.id = row.id;
        test.option = row.option;
        test.box = Gui::Utils::CreateCheckBox(tr(row.text), tr(row.toolTip));
        page->addWidget(test.box);
        BuildGroup(test);
        if (test.group) {
            page->addWidget(test.group);
        }
        if (!zkq::vormish::isTestImplemented(row.id)) {
            test.box->setEnabled(false);
            test.box->hide();
        }
        const std::size_t index = tests_.size() - 1;
        connect(test.box, &QCheckBox::toggled, this, [this, index](bool checked) {
            OnTestToggled(tests_[index], checked);
        });
    }
    page->addStretch();
    for (const Test& test : tests_) {
        if (test.group) {
            test.group->hide();
        }
    }

    if (ethernetTarget_) {
        connect(ethernetTarget_, &QLineEdit::editingFinished, this, [this] {
            FillPingTarget(ethernetTarget_);
        });
    }
    if (wirelessTarget_) {
        connect(wirelessTarget_, &QLineEdit::editingFinished, this, [this] {
            FillPingTarget(wirelessTarget_);
        });
    }
}

void HardwareTestSettings::BuildGroup(Test& test)
{
    auto* group = new QWidget;
    auto* rows = Gui::Utils::CreateVBoxLayout(group);
    const QString durationTip = tr("Specifies the number of minutes that the test will run.");
    const QString targetTip = tr("If network configurations do not allow for responding to ICMP ping commands,\na "
                                 "specific test IP address or URL can be set here as an alternative.");
    switch (test.id) {
    case Ids::Processor:
        rows->addLayout(CreateMinutesRow(test, tr("Test Duration:"), durationTip, Name::TestProcessorDuration));
        break;
    case Ids::Keyboard:
        rows->addLayout(CreateComboRow(
            test, tr("Form Factor:"), tr("Specify the form factor of the device's keyboard."),
            Name::TestKeyboardFormFactor,
            { { tr("Full Size"), QStringLiteral("full") }, { tr("Compact"), QStringLiteral("compact") } }));
        // The language names are shown as they are in every translation.
        rows->addLayout(CreateComboRow(test, tr("Language:"),
                                       tr("Specify the language layout of the device's keyboard."),
                                       Name::TestKeyboardLanguage,
                                       { { QStringLiteral("English - US"), QStringLiteral("us") },
                                         { QStringLiteral("Finnish"), QStringLiteral("fi") },
                                         { QStringLiteral("German"), QStringLiteral("de") },
                                         { QStringLiteral("Belgian"), QStringLiteral("be") },
                                         { QStringLiteral("French"), QStringLiteral("fr") },
                                         { QStringLiteral("Japanese"), QStringLiteral("jp") } }));
        break;
    case Ids::Bluetooth: {
        QLineEdit* accepted = nullptr;
        rows->addLayout(
            CreateLineEditRow(test, tr("Accepted Devices:"),
                              tr("List all device names that are acceptable for scan completion when detected."),
                              Name::TestBluetoothAcceptedDevices, &accepted));
        test.parameters.back().removeWhenBlank = true;
        rows->addLayout(
            CreateSliderRow(test, tr("Required Number of Devices:"),
                            tr("Specify the required number of devices to be detected for scan completion."),
                            Name::TestBluetoothRequiredDevices, 1, MaximumRequiredCount, 1, 1, QString()));
        LimitToAccepted(accepted, static_cast<QSlider*>(test.parameters.back().widget));
        rows->addLayout(CreateSliderRow(
            test, tr("Required RSSI Level:"),
            tr("Specify the minimum signal strength that a detected device must have in order to be accepted."),
            Name::TestBluetoothRequiredRssi, -100, -20, 1, DefaultRssi, QString()));
        rows->addLayout(CreateSliderRow(test, tr("Scan Timeout:"),
                                        tr("Specify the amount of seconds that a scan should remain active."),
                                        Name::TestBluetoothScanTimeout, 5, 180, 5, DefaultScanTimeout, tr("seconds")));
        QCheckBox* rescan = Gui::Utils::CreateCheckBox(tr("Allow Rescan"));
        connect(rescan, &QCheckBox::toggled, this, &SettingsWidget::SettingsModified);
        test.parameters.push_back({ Parameter::Kind::Check, Name::TestBluetoothAllowRescan, rescan });
        rows->addWidget(rescan);
        break;
    }
    case Ids::Ethernet:
        rows->addLayout(
            CreateLineEditRow(test, tr("Target IP/URL:"), targetTip, Name::TestEthernetTarget, &ethernetTarget_));
        break;
    case Ids::Wifi: {
        QLineEdit* password = nullptr;
        rows->addLayout(CreateLineEditRow(
            test, tr("Target SSID:"),
            tr("Configure the test to search for and connect to the\nspecified wireless network access point."),
            Name::TestWirelessTargetSsid, nullptr));
        rows->addLayout(CreateLineEditRow(test, tr("Target SSID Password:"), QString(),
                                          Name::TestWirelessTargetSsidPassword, &password));
        // A pass phrase may begin or end with blanks: it is kept exactly as typed.
        password->setEchoMode(QLineEdit::Password);
        test.parameters.back().asTyped = true;
        rows->addLayout(
            CreateLineEditRow(test, tr("Target IP/URL:"), targetTip, Name::TestWirelessTarget, &wirelessTarget_));
        break;
    }
    case Ids::WifiPassive: {
        QLineEdit* accepted = nullptr;
        rows->addLayout(CreateLineEditRow(test, tr("Accepted SSIDs:"),
                                          tr("List all ssids that are acceptable for scan completion when detected."),
                                          Name::TestWirelessAcceptedSsids, &accepted));
        test.parameters.back().removeWhenBlank = true;
        rows->addLayout(CreateSliderRow(test, tr("Required Number of SSIDs:"),
                                        tr("Specify the required number of SSIDs to be detected for scan completion."),
                                        Name::TestWirelessRequiredSsids, 1, MaximumRequiredCount, 1, 1, QString()));
        LimitToAccepted(accepted, static_cast<QSlider*>(test.parameters.back().widget));
        rows->addLayout(CreateSliderRow(
            test, tr("Required RSSI Level:"),
            tr("Specify the minimum signal strength that a detected SSID must have in order to be accepted."),
            Name::TestWirelessRequiredRssi, -100, -20, 1, DefaultRssi, QString()));
        rows->addLayout(CreateSliderRow(test, tr("Scan Timeout:"),
                                        tr("Specify the amount of seconds that a scan should remain active."),
                                        Name::TestWirelessScanTimeout, 5, 180, 5, DefaultScanTimeout, tr("seconds")));
        break;
    }
    case Ids::Memory:
        rows->addLayout(CreateMinutesRow(test, tr("Test Duration:"), durationTip, Name::TestMemoryDuration));
        break;
    case Ids::BatteryDischarge:
        rows->addLayout(
            CreateMinutesRow(test, tr("Charge Duration:"),
                             tr("Specifies the number of minutes to charge the battery before performing testing."),
                             Name::TestBatteryChargeDuration));
        rows->addLayout(CreateMinutesRow(test, tr("Test Duration:"),
                                         tr("Specifies the number of minutes to run the battery test."),
                                         Name::TestBatteryDischargeDuration));
        rows->addLayout(
            CreatePercentRow(test, tr("Allowable Percent:"),
                             tr("Specifies the percent of power discharge allowed during the battery test."),
                             Name::TestBatteryAllowablePercentDischarged, 15));
        break;
    case Ids::BatteryHealth:
        rows->addLayout(CreatePercentRow(test, tr("Minimum Health:"),
                                         tr("Specifies the minimum acceptable health value."),
                                         Name::TestBatteryHealthMinimum, 85));
        break;
    default:
        delete group;
        return;
    }
    test.group = group;
}

QLayout* HardwareTestSettings::CreateSliderRow(Test& test, const QString& text, const QString& toolTip,
                                               const char* option, int minimum, int maximum, int step, int initial,
                                               const QString& unit)
{
    auto* row = Gui::Utils::CreateHBoxLayout();
    auto* label = new QLabel(text);
    label->setToolTip(toolTip);
    QSlider* slider = Gui::Utils::CreateSlider();
    slider->setOrientation(Qt::Horizontal);
    slider->installEventFilter(this);
    slider->setSingleStep(step);
    slider->setRange(minimum, maximum);
    slider->setValue(initial);
    slider->setSliderPosition(initial);
    slider->setFixedWidth(SliderWidth);
    auto* value = new QLabel(SliderText(initial, unit));
    // Dragging lands on whole steps only; a loaded value is taken as it is.
    connect(slider, &QSlider::sliderMoved, slider, [slider, step](int position) {
        slider->setValue(position - position % step);
    });
    connect(slider, &QSlider::valueChanged, this, [this, value, unit](int changed) {
        value->setText(SliderText(changed, unit));
        emit SettingsModified();
    });
    row->addWidget(label);
    row->addWidget(slider);
    row->addWidget(value);
    row->addStretch();
    test.parameters.push_back({ Parameter::Kind::Slider, option, slider, initial });
    return row;
}

QLayout* HardwareTestSettings::CreateMinutesRow(Test& test, const QString& text, const QString& toolTip,
                                                const char* option)
{
    return CreateSliderRow(test, text, toolTip, option, 1, 60, 1, 1, tr("minute(s)"));
}

QLayout* HardwareTestSettings::CreatePercentRow(Test& test, const QString& text, const QString& toolTip,
                                                const char* option, int initial)
{
    return CreateSliderRow(test, text, toolTip, option, 1, 99, 1, initial, QStringLiteral("%"));
}

QLayout* HardwareTestSettings::CreateComboRow(Test& test, const QString& text, const QString& toolTip,
                                              const char* option, const std::vector<std::pair<QString, QString>>& items)
{
    auto* row = Gui::Utils::CreateHBoxLayout();
    auto* label = new QLabel(text);
    label->setToolTip(toolTip);
    QComboBox* combo = Gui::Utils::CreateComboBox();
    for (const auto& [itemText, data] : items) {
        combo->addItem(itemText, data);
    }
    combo->setFixedWidth(FieldWidth);
    connect(combo, &QComboBox::currentIndexChanged, this, &SettingsWidget::SettingsModified);
    row->addWidget(label);
    row->addWidget(combo);
    row->addStretch();
    test.parameters.push_back({ Parameter::Kind::Combo, option, combo });
    return row;
}

QLayout* HardwareTestSettings::CreateLineEditRow(Test& test, const QString& text, const QString& toolTip,
                                                 const char* option, QLineEdit** edit)
{
    auto* row = Gui::Utils::CreateHBoxLayout();
    auto* label = new QLabel(text);
    label->setToolTip(toolTip);
    auto* field = new QLineEdit;
    field->setFocusPolicy(Qt::TabFocus);
    field->setFixedWidth(FieldWidth);
    connect(field, &QLineEdit::textChanged, this, &SettingsWidget::SettingsModified);
    row->addWidget(label);
    row->addWidget(field);
    row->addStretch();
    test.parameters.push_back({ Parameter::Kind::Edit, option, field });
    if (edit) {
        *edit = field;
    }
    return row;
}

void HardwareTestSettings::LimitToAccepted(QLineEdit* list, QSlider* count)
{
    connect(list, &QLineEdit::textChanged, this, [count](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        const auto names = static_cast<int>(std::count_if(parts.begin(), parts.end(), [](const QString& part) {
            return !part.trimmed().isEmpty();
        }));
        if (names == 0) {
            count->setMaximum(MaximumRequiredCount);
            return;
        }
        count->setMaximum(names);
        if (count->value() > names) {
            count->setValue(names);
        }
    });
}

void HardwareTestSettings::FillPingTarget(QLineEdit* target)
{
    if (target->text().isEmpty()) {
        target->setText(zkq::vormish::EthernetTest::defaultTarget());
    }
}

void HardwareTestSettings::OnTestToggled(Test& test, bool checked)
{
    if (test.group) {
        test.group->setVisible(checked && !test.box->isHidden());
    }
    if (checked && test.id == Ids::Ethernet) {
        FillPingTarget(ethernetTarget_);
    } else if (checked && test.id == Ids::Wifi) {
        FillPingTarget(wirelessTarget_);
    }
    emit SettingsModified();
}

void HardwareTestSettings::SelectTests(SelectMode mode)
{
    for (const Test& test : tests_) {
        if (!test.box->isEnabled()) {
            continue;
        }
        bool checked = mode == SelectMode::All;
        if (mode == SelectMode::NonInteractive) {
            checked = std::find(NonInteractiveTests.begin(), NonInteractiveTests.end(), test.id)
                != NonInteractiveTests.end();
        }
        test.box->setChecked(checked);
    }
}

void HardwareTestSettings::Load(Options& options)
{
    for (const Test& test : tests_) {
        const bool on = options.GetBool(test.option);
        test.box->setChecked(on);
        for (const Parameter& parameter : test.parameters) {
            const bool stored = on && options.IsSet(parameter.option);
            switch (parameter.kind) {
            case Parameter::Kind::Slider: {
                auto* slider = static_cast<QSlider*>(parameter.widget);
                if (!on) {
                    slider->setValue(parameter.initial);
                } else if (stored) {
                    slider->setValue(options.GetInt(parameter.option));
                }
                break;
            }
            case Parameter::Kind::Combo: {
                auto* combo = static_cast<QComboBox*>(parameter.widget);
                if (!on) {
                    combo->setCurrentIndex(0);
                } else if (stored) {
                    combo->setCurrentIndex(combo->findData(QString::fromStdString(options.GetString(parameter.option)),
                                                           Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
                }
                break;
            }
            case Parameter::Kind::Edit: {
                auto* edit = static_cast<QLineEdit*>(parameter.widget);
                if (!on) {
                    edit->clear();
                } else if (stored) {
                    edit->setText(QString::fromStdString(options.GetString(parameter.option)));
                }
                break;
            }
            case Parameter::Kind::Check:
                static_cast<QCheckBox*>(parameter.widget)->setChecked(on && options.GetBool(parameter.option));
                break;
            }
        }
    }
}

void HardwareTestSettings::Save(Options& options)
{
    for (const Test& test : tests_) {
        if (!test.box->isChecked()) {
            options.Remove(test.option);
            for (const Parameter& parameter : test.parameters) {
                options.Remove(parameter.option);
            }
            continue;
        }
        options.SetBool(test.option, true);
        for (const Parameter& parameter : test.parameters) {
            switch (parameter.kind) {
            case Parameter::Kind::Slider:
                options.SetInt(parameter.option, static_cast<QSlider*>(parameter.widget)->value());
                break;
            case Parameter::Kind::Combo:
                options.SetString(parameter.option,
                                  static_cast<QComboBox*>(parameter.widget)->currentData().toString().toStdString());
                break;
            case Parameter::Kind::Edit: {
                const QString text = static_cast<QLineEdit*>(parameter.widget)->text();
                const QString kept = parameter.asTyped ? text : text.trimmed();
                if (kept.isEmpty() && (parameter.removeWhenBlank || parameter.asTyped)) {
                    options.Remove(parameter.option);
                } else {
                    options.SetString(parameter.option, kept.toStdString());
                }
                break;
            }
            case Parameter::Kind::Check:
                if (static_cast<QCheckBox*>(parameter.widget)->isChecked()) {
                    options.SetBool(parameter.option, true);
                } else {
                    options.Remove(parameter.option);
                }
                break;
            }
        }
    }
}
