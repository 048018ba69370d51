#pragma once

#include "Gui/Widgets/SettingsWidget.h"

#include <QString>

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

// Which hardware tests a diagnostics session runs and their parameters. A test the
// test library cannot build has no box the operator sees, yet its options survive a
// load and a save.
class HardwareTestSettings : public SettingsWidget {
    Q_OBJECT

public:
    explicit HardwareTestSettings(QWidget* parent = nullptr);

    void Load(Options& options) override;
    void Save(Options& options) override;

private:
    enum class SelectMode { None = 0, All = 1, NonInteractive = 2 };

    // One editor of a test's parameter group and the option it holds.
    struct Parameter {
        enum class Kind { Slider, Combo, Edit, Check };
        Kind kind;
        const char* option;
        QWidget* widget;
        // A slider's value while its test is off.
        int initial = 0;
        // An edit whose trimmed text is empty is removed rather than stored.
        bool removeWhenBlank = false;
        // Stored as typed, never trimmed; removed when empty.
        bool asTyped = false;
    };

    struct Test {
        int id = 0;
        const char* option = nullptr;
        QCheckBox* box = nullptr;
        QWidget* group = nullptr;
        std::vector<Parameter> parameters;
    };

    void BuildGroup(Test& test);
    QLayout* CreateSliderRow(Test& test, const QString& text, const QString& toolTip, const char* option, int minimum,
                             int maximum, int step, int initial, const QString& unit);
    QLayout* CreateMinutesRow(Test& test, const QString& text, const QString& toolTip, const char* option);
    QLayout* CreatePercentRow(Test& test, const QString& text, const QString& toolTip, const char* option, int initial);
    QLayout* CreateComboRow(Test& test, const QString& text, const QString& toolTip, const char* option,
                            const std::vector<std::pair<QString, QString>>& items);
    QLayout* CreateLineEditRow(Test& test, const QString& text, const QString& toolTip, const char* option,
                               QLineEdit** edit);
    // Limits a required-count slider to the number of names in an accepted list.
    void LimitToAccepted(QLineEdit* list, QSlider* count);
    // Fills an empty Target IP/URL field with the build's ping target.
    static void FillPingTarget(QLineEdit* target);
    void OnTestToggled(Test& test, bool checked);
    void SelectTests(SelectMode mode);

    std::vector<Test> tests_;
    QLineEdit* ethernetTarget_ = nullptr;
    QLineEdit* wirelessTarget_ = nullptr;
};
