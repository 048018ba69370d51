/*
 * Checks how the general settings page reads options, reacts to edits and writes them back, with
 * attention to options that are removed, stored as false or corrected on Save. A GeneralPage
 * collects the child widgets from a page that still shows its defaults; the table tests then load
 * options, run an edit function, save and compare. Flag and Text return an empty optional for an
 * option that is not set, which lets the tables tell "removed" from "false" or "empty". The
 * remaining tests cover typed input, the slider and the list of workflow files in a folder.
 */
#include "Gui/Widgets/GeneralSettings.h"

#include "Gui/Widgets/PageWidgets.h"
#include "common/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using PageWidgets::Button;
using PageWidgets::ComboWith;
using PageWidgets::EditBeside;
using PageWidgets::EditWithTip;
using PageWidgets::Text;

namespace {

// Returns the first label whose text begins with the given words, or null. Matching the start is
// enough for long messages and for a list whose later lines vary.
QLabel* LabelStartingWith(const QWidget* page, const QString& start)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text().startsWith(start)) {
            return label;
        }
    }
    return nullptr;
}

// Holds the page and pointers to its children. The page owns those widgets, so the pointers are
// valid as long as this struct lives.
struct GeneralPage {
    GeneralSettings page;
    QCheckBox* individual = nullptr;
    QCheckBox* autoSave = nullptr;
    QCheckBox* disableCancel = nullptr;
    QCheckBox* useDefault = nullptr;
    QLineEdit* offset = nullptr;
    QLineEdit* workflowName = nullptr;
    QLineEdit* workflowPath = nullptr;
    QComboBox* sleepMode = nullptr;
    QComboBox* source = nullptr;
    QSlider* slider = nullptr;
    QLabel* sleepValue = nullptr;

    GeneralPage()
    {
        page.show();
        individual = Button<QCheckBox>(&page, "Enable Individual Device Configuration");
        autoSave = Button<QCheckBox>(&page, "Automatically Save Reports");
        disableCancel = Button<QCheckBox>(&page, "Disable Cancel");
        useDefault = Button<QCheckBox>(&page, "Use Default");
        offset = EditBeside(&page, "UTC Offset:");
        workflowName = EditBeside(&page, "Workflow Name:");
        sleepMode = ComboWith(&page, "Skip");
        source = ComboWith(&page, "None");
        slider = page.findChild<QSlider*>();
        // The path field is identified by elimination, so offset and workflowName must have been
        // looked up before this loop. If either were null, its field could be taken for the path.
        for (QLineEdit* edit : page.findChildren<QLineEdit*>()) {
            if (edit != offset && edit != workflowName) {
                workflowPath = edit;
            }
        }
        // The value label is the one right after the duration label in its row.
        for (QLabel* label : page.findChildren<QLabel*>()) {
            // The search relies on the default duration of 5 being on display, so it must run
            // before Load puts another value there.
            if (label->text() == "5") {
                sleepValue = label;
            }
        }
    }
    void Load(Options& options) { PageWidgets::LoadBlocked(page, options); }
    // isVisibleTo asks whether the label would show if the page were shown, so the answer does not
    // depend on the window's own state. A missing label counts as no warning.
    bool WarningShown() const
    {
        QLabel* warning = LabelStartingWith(&page, "Changes to Workflow settings");
        return warning && warning->isVisibleTo(&page);
    }
};

std::optional<bool> Flag(const Options& o, const char* name)
{
    return o.IsSet(name) ? std::optional(o.GetBool(name)) : std::nullopt;
}

} // namespace

// Three boxes follow three rules. Individual configuration is stored inverted and only when it is
// off, auto-save is stored in both states, and disable-cancel is stored when on and removed when
// off. That is why autoSave is false in the table and not empty, even where nothing was touched.
TEST(GeneralSettingsTest, CheckBoxesSaveByTheirOwnRules)
{
    struct Case {
        const char* name;
        std::function<void(Options&)> stored;
        std::function<void(GeneralPage&)> edit;
        std::optional<bool> individual;
        std::optional<bool> autoSave;
        std::optional<bool> disableCancel;
    };
    const Case cases[] = {
        { "defaults: individual configuration on, nothing stored",
          [](Options&) {},
          [](GeneralPage&) {},
          {},
          false,
          {} },
        { "individual configuration off stores the inverse",
          [](Options&) {},
          [](GeneralPage& p) {
              // The box starts ticked, so one click turns it off and disable-individual-config is
              // saved as true.
              p.individual->click();
          },
          true,
          false,
          {} },
        { "stored true shows unchecked",
          [](Options& o) {
              o.SetBool("disable-individual-config", true);
          },
          [](GeneralPage& p) {
              EXPECT_FALSE(p.individual->isChecked());
          },
          true,
          false,
          {} },
        { "auto-save off stays stored as false",
          [](Options& o) {
              o.SetBool("auto-save-reports", true);
          },
          [](GeneralPage& p) {
              p.autoSave->click();
          },
          {},
          false,
          {} },
        { "disable cancel off is removed",
          [](Options& o) {
              o.SetBool("disable-cancel", true);
          },
          [](GeneralPage& p) {
              p.disableCancel->click();
          },
          {},
          false,
          {} },
        { "disable cancel on",
          [](Options&) {},
          [](GeneralPage& p) {
              p.disableCancel->click();
          },
          {},
          false,
          true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralPage p;
        Options options;
        c.stored(options);
        p.Load(options);
        c.edit(p);
        p.page.Save(options);
        EXPECT_EQ(Flag(options, "disable-individual-config"), c.individual);
        EXPECT_EQ(Flag(options, "auto-save-reports"), c.autoSave);
        EXPECT_EQ(Flag(options, "disable-cancel"), c.disableCancel);
    }
}

TEST(GeneralSettingsTest, AnIncompleteOffsetIsNeverStored)
{
    GeneralPage p;
    Options options;
    options.SetString("report-utc-offset", "+02:00");
    p.Load(options);
    QSignalSpy modified(&p.page, &SettingsWidget::SettingsModified);
    p.offset->clear();
    // Emptying the field may itself count as a change, so the spy is reset to count the typed
    // characters alone.
    modified.clear();
    QTest::keyClicks(p.offset, "+14:30");
    EXPECT_EQ(modified.count(), 0) << "no prefix of +14:30 is a whole offset";
    // Saving with an unfinished entry keeps the last good offset and also puts it back into the
    // field, so that page and options agree again.
    p.page.Save(options);
    EXPECT_EQ(options.GetString("report-utc-offset"), "+02:00");
    EXPECT_EQ(p.offset->text(), "+02:00");

    p.offset->clear();
    modified.clear();
    QTest::keyClicks(p.offset, "-12:00");
    // Of the six characters typed only the last one completes the offset, so a single change is
    // reported and the unfinished stages stay silent.
    EXPECT_EQ(modified.count(), 1);
    p.page.Save(options);
    EXPECT_EQ(options.GetString("report-utc-offset"), "-12:00");
}

TEST(GeneralSettingsTest, SleepModeAndDuration)
{
    struct Case {
        const char* mode;
        int seconds;
        QString shown;
        int slider;
        std::string saved;
    };
    // The slider limits the stored duration: 30 becomes 15, 2 becomes 3, and 7 is kept. Mode names
    // are matched without regard to case, and an unknown one such as "sometimes" shows as "Prompt"
    // and is saved as "prompt".
    const Case cases[] = {
        { "AUTO", 30, "Auto", 15, "auto" },
        { "Skip", 2, "Skip", 3, "skip" },
        { "sometimes", 7, "Prompt", 7, "prompt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GeneralPage p;
        Options options;
        options.SetString("device-sleep-mode", c.mode);
        options.SetInt("sleep-seconds", c.seconds);
        p.Load(options);
        EXPECT_EQ(p.sleepMode->currentText(), c.shown);
        EXPECT_EQ(p.slider->value(), c.slider);
        ASSERT_NE(p.sleepValue, nullptr);
        EXPECT_EQ(p.sleepValue->text(), QString::number(c.slider));
        p.page.Save(options);
        // Save writes the limited value, so an out-of-range number in the options is replaced even
        // if the user changed nothing.
        EXPECT_EQ(options.GetInt("sleep-seconds"), c.slider);
        EXPECT_EQ(options.GetString("device-sleep-mode"), c.saved);
    }
}

TEST(GeneralSettingsTest, TheWheelOverTheSliderChangesNothing)
{
    GeneralPage p;
    QSignalSpy modified(&p.page, &SettingsWidget::SettingsModified);
    const QPointF centre = QRectF(p.slider->rect()).center();
    // An angle delta of 120 is one notch of an ordinary mouse wheel, enough to move a slider that
    // accepts wheel input.
    QWheelEvent wheel(centre, p.slider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(p.slider, &wheel);
    EXPECT_EQ(p.slider->value(), 5);
    EXPECT_EQ(modified.count(), 0);
    // Moves the slider by key, which shows that the value and the signal still work and that the
    // zeros above come from the wheel being ignored.
    QTest::keyClick(p.slider, Qt::Key_Right);
    EXPECT_EQ(p.slider->value(), 6) << "the keyboard still moves it";
    EXPECT_EQ(modified.count(), 1);
}

// The chosen source decides the saved mode and which workflow options survive. For workflow and
// path an empty optional means that the option must be removed, while an empty string means it
// must be stored as empty.
TEST(GeneralSettingsTest, WorkflowSourceDecidesTheOperatingMode)
{
    struct Case {
        const char* name;
        std::function<void(Options&)> stored;
        std::function<void(GeneralPage&)> edit;
        std::string mode;
        std::optional<std::string> workflow;
        std::optional<std::string> path;
        std::optional<bool> useDefault;
    };
    const Case cases[] = {
        { "none after volume gives manual",
          [](Options& o) {
              // Volume mode with a leftover workflow name: the source shows "None", and saving
              // turns the mode into manual and removes the name.
              o.SetString("operating-mode", "volume");
              o.SetString("zkp-workflow", "W");
          },
          [](GeneralPage& p) {
              EXPECT_FALSE(Button<QCheckBox>(&p.page, "Enable Job Per Storage Device")->isEnabled());
              EXPECT_FALSE(p.individual->isEnabled());
              EXPECT_EQ(p.source->currentText(), "None");
          },
          "manual",
          {},
          {},
          {} },
        { "path and name select the portal",
          [](Options& o) {
              // With both a path and a name stored, the name decides and the source becomes "cmc".
              // The path is still shown in its field after loading, but Save removes it because it
              // belongs to the other source.
              o.SetString("operating-mode", "zkp");
              o.SetString("zkp-workflow-path", "C:\\flows\\a.m3tson");
              o.SetString("zkp-workflow", "Intake");
          },
          [](GeneralPage& p) {
              EXPECT_EQ(p.source->currentData().toString(), "cmc");
              EXPECT_EQ(p.workflowPath->text(), "C:\\flows\\a.m3tson");
              EXPECT_EQ(p.workflowName->text(), "Intake");
              EXPECT_FALSE(p.WarningShown()) << "loading a workflow is no change to warn of";
          },
          "zkp",
          "Intake",
          {},
          {} },
        { "use default removes the name",
          [](Options& o) {
              o.SetString("operating-mode", "zkp");
              o.SetString("zkp-workflow", "Intake");
          },
          [](GeneralPage& p) {
              // Using the default workflow locks the name field, and Save removes the stored name
              // "Intake" and sets the flag in its place.
              p.useDefault->click();
              EXPECT_FALSE(p.workflowName->isEnabled());
              EXPECT_TRUE(p.WarningShown());
          },
          "zkp",
          {},
          {},
          true },
        { "local file",
          [](Options&) {},
          [](GeneralPage& p) {
              // The item is found by its data, so the test does not depend on the order or wording
              // of the entries. Switching to a file shows the path field and hides the name field,
              // and the typed path is what Save stores.
              p.source->setCurrentIndex(p.source->findData("local"));
              EXPECT_TRUE(p.WarningShown());
              EXPECT_TRUE(p.workflowPath->isVisibleTo(&p.page));
              EXPECT_FALSE(p.workflowName->isVisibleTo(&p.page));
              QTest::keyClicks(p.workflowPath, "D:\\w.m3tson");
          },
          "zkp",
          {},
          "D:\\w.m3tson",
          {} },
        { "portal with an empty name stores it empty",
          [](Options&) {},
          [](GeneralPage& p) {
              // Choosing this source without typing a name still saves the mode "zkp", and the
              // name is stored as an empty string. This differs from the local file case, where
              // the name is absent.
              p.source->setCurrentIndex(p.source->findData("cmc"));
          },
          "zkp",
          "",
          {},
          {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralPage p;
        Options options;
        c.stored(options);
        p.Load(options);
        c.edit(p);
        p.page.Save(options);
        EXPECT_EQ(options.GetString("operating-mode"), c.mode);
        EXPECT_EQ(Text(options, "zkp-workflow"), c.workflow);
        EXPECT_EQ(Text(options, "zkp-workflow-path"), c.path);
        EXPECT_EQ(Flag(options, "zkp-workflow-use-default"), c.useDefault);
        EXPECT_FALSE(p.WarningShown()) << "saving takes the warning away";
    }
}

TEST(GeneralSettingsTest, WorkflowFileList)
{
    QTemporaryDir folder;
    // Opening for writing is enough to create an empty file, and the QFile closes it when the
    // lambda ends.
    auto touch = [&](const QString& name) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch("intake.m3tson");
    touch("notes.txt");
    GeneralPage p;
    // The folder holds the selected workflow and a text file. Neither counts as another workflow
    // file, so the header says that none was found.
    p.page.UpdateWorkflowFileList(folder.filePath("intake.m3tson"));
    QLabel* header = LabelStartingWith(&p.page, "No other workflow files");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "No other workflow files found in this directory.");

    touch("audit.m3tson");
    p.page.UpdateWorkflowFileList(folder.filePath("intake.m3tson"));
    EXPECT_EQ(header->text(), "Workflow files in this directory:");
    // The order of the names is not fixed by this test, so the list label may begin with either
    // file. For the same reason the lines are sorted before they are compared. The names appear
    // without their extension.
    QLabel* list = LabelStartingWith(&p.page, "audit");
    if (!list) {
        list = LabelStartingWith(&p.page, "intake");
    }
    ASSERT_NE(list, nullptr);
    QStringList lines = list->text().split('\n');
    lines.sort();
    EXPECT_EQ(lines, QStringList({ "audit", "intake (Selected Workflow)" }));

    // When the selected file does not exist, the header is hidden and the list emptied, even
    // though the folder still holds two workflow files.
    p.page.UpdateWorkflowFileList(folder.filePath("gone.m3tson"));
    EXPECT_TRUE(header->isHidden());
    EXPECT_TRUE(list->text().isEmpty());
}
