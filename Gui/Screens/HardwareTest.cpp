/*
 * Lists the known hardware tests as rows and runs them singly or as a batch inside a testing
 * session. A start without a session is remembered while one is requested by signal;
 * OnTestingSessionStarted then runs the remembered test or, if there is none, a batch. The end of
 * a test arrives in onTestFinished, which stops it and moves the batch on, and onFinishClicked
 * closes the session and sends the rows' results. Tests can end within their own start, so these
 * methods may nest, and members have to be set before the call that starts a test.
 */
#include "Gui/Screens/HardwareTest.h"

#include "Gui/Dialogs/TestNotesDialog.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/HardwareTestWidget.h"
#include "Gui/Widgets/ScrollArea.h"
#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "HardwareTests/src/gui/GuiTestManager.h"
#include "HardwareTests/src/gui/TestFactory.h"
#include "HardwareTests/src/gui/TestIds.h"
#include "common/Options/OptionNames.h"
#include "eraser/Controller.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcHardwareTest, "gui.hardwaretest")

namespace Ids = zkq::vormish::TestIds;
namespace Names = Common::OptionNames;
namespace Keys = zkq::vormish::TestSettingKeys;
using Feature = zkq::vormish::HardwareFeatures;

// Besides being handed to the rows, the mode decides in onTestFinished whether the operator is
// asked for a comment. Anything but "Automatic" asks, an empty mode included.
constexpr const char* kAutomatic = "Automatic";
constexpr const char* kAssisted = "Assisted";
constexpr const char* kManual = "Manual";

// Every test id the screen knows; a row exists only for those the library implements. A
// test without an option is never enabled, one without a feature bit always supported.
struct KnownTest {
    int id;
    const char* title;
    const char* mode;
    const char* option;
    quint32 feature;
};

// The order here is the order of the rows on screen. A batch follows the ids instead, because it
// walks the rows_ map. Both the option and the title are looked up again by id later, so ids must
// be unique.
constexpr KnownTest kKnownTests[] = {
    { Ids::Wifi, "Wi-Fi", kAutomatic, Names::TestWireless, Feature::Wifi },
    { Ids::Ethernet, "Ethernet", kAutomatic, Names::TestEthernet, Feature::Ethernet },
    { Ids::Bluetooth, "Bluetooth", kAutomatic, Names::TestBluetooth, Feature::Bluetooth },
    { Ids::WifiPassive, "Wi-Fi Passive Scan", kAutomatic, Names::TestWirelessPassiveScan, Feature::Wifi },
    { Ids::BatteryHealth, "Battery Health Check", kAutomatic, Names::TestBatteryHealth, Feature::Battery },
    { Ids::BatteryDischarge, "Battery Discharge", kAssisted, Names::TestBattery, Feature::Battery },
    { Ids::BuiltInDisplay, "Built-in Display", kManual, Names::TestDisplay, Feature::BuiltInDisplay },
    { Ids::DisplayBacklight, "Display Backlight", "", nullptr, 0 },
    { Ids::ExternalDisplay, "HDMI Display Output", kManual, Names::TestDisplayExternal, Feature::ExternalDisplay },
    { Ids::ThunderboltDisplay, "Thunderbolt Display Output", "", nullptr, 0 },
    { Ids::Keyboard, "Keyboard", kManual, Names::TestKeyboard, Feature::Keyboard },
    { Ids::KeyboardBacklight, "Keyboard Backlight", "", nullptr, 0 },
    { Ids::KeyboardLightSensor, "Keyboard Ambient Light Sensor", "", nullptr, 0 },
    { Ids::Trackpad, "Trackpad", kManual, Names::TestTrackpad, Feature::Trackpad },
    { Ids::TouchId, "Touch ID", "", nullptr, 0 },
    { Ids::Touchbar, "Touchbar", "", Names::TestTouchbar, Feature::Touchbar },
    { Ids::Webcam, "Web camera", kManual, Names::TestWebcam, Feature::Camera },
    { Ids::Mouse, "Mouse", kManual, Names::TestMouse, 0 },
    { Ids::Microphone, "Microphone", kManual, Names::TestMicrophone, Feature::AudioInput },
    { Ids::Speakers, "Speakers", kManual, Names::TestSpeakers, Feature::AudioOutput },
    { Ids::Headphones, "Headphone Jack", kManual, Names::TestHeadphoneJack, Feature::HeadphoneJack },
    { Ids::UsbPorts, "USB", "", Names::TestUsbPorts, Feature::UsbPorts },
    { Ids::Thunderbolt, "Thunderbolt 3/4", "", nullptr, 0 },
    { Ids::SdxcCard, "SDXC Card", "", nullptr, 0 },
    { Ids::MagSafe, "MagSafe 3", "", nullptr, 0 },
    { Ids::Processor, "Processor", kAutomatic, Names::TestProcessor, 0 },
    { Ids::Memory, "Memory", kAutomatic, Names::TestMemory, 0 },
};

// Returns null for an id that is not in the table, which callers have to check.
const KnownTest* knownTest(int id)
{
    for (const KnownTest& test : kKnownTests) {
        if (test.id == id) {
            return &test;
        }
    }
    return nullptr;
}

// The settings of each test and the options they come from; id 0 is every test's.
enum class Kind { Text, Int, Bool };
struct SettingSource {
    int id;
    const char* key;
    const char* option;
    Kind kind;
};

// A setting reaches a test only through an entry here. The kind picks the getter used on the
// option, and with it the type of the QVariant the test receives.
constexpr SettingSource kSettingSources[] = {
    { 0, Keys::DefaultAction, Names::TestDefaultAction, Kind::Text },
    { Ids::Wifi, Keys::WifiTargetSsid, Names::TestWirelessTargetSsid, Kind::Text },
    { Ids::Wifi, Keys::WifiTargetPassword, Names::TestWirelessTargetSsidPassword, Kind::Text },
    { Ids::Wifi, Keys::WifiTargetIp, Names::TestWirelessTarget, Kind::Text },
    { Ids::Ethernet, Keys::EthernetTarget, Names::TestEthernetTarget, Kind::Text },
    { Ids::Bluetooth, Keys::BluetoothAcceptedDevices, Names::TestBluetoothAcceptedDevices, Kind::Text },
    { Ids::Bluetooth, Keys::BluetoothRequiredDevices, Names::TestBluetoothRequiredDevices, Kind::Int },
    { Ids::Bluetooth, Keys::BluetoothRequiredRssi, Names::TestBluetoothRequiredRssi, Kind::Int },
    { Ids::Bluetooth, Keys::BluetoothTimeout, Names::TestBluetoothScanTimeout, Kind::Int },
    { Ids::Bluetooth, Keys::BluetoothRescan, Names::TestBluetoothAllowRescan, Kind::Bool },
    { Ids::WifiPassive, Keys::WifiAcceptedSsids, Names::TestWirelessAcceptedSsids, Kind::Text },
    { Ids::WifiPassive, Keys::WifiRequiredSsids, Names::TestWirelessRequiredSsids, Kind::Int },
    { Ids::WifiPassive, Keys::WifiRequiredRssi, Names::TestWirelessRequiredRssi, Kind::Int },
    { Ids::WifiPassive, Keys::WifiTimeout, Names::TestWirelessScanTimeout, Kind::Int },
    { Ids::BatteryHealth, Keys::BatteryHealthMinimum, Names::TestBatteryHealthMinimum, Kind::Int },
    { Ids::BatteryDischarge, Keys::BatteryChargeDuration, Names::TestBatteryChargeDuration, Kind::Int },
    { Ids::BatteryDischarge, Keys::BatteryDischargeDuration, Names::TestBatteryDischargeDuration, Kind::Int },
    { Ids::BatteryDischarge, Keys::BatteryDischargeAllowed, Names::TestBatteryAllowablePercentDischarged, Kind::Int },
    { Ids::Keyboard, Keys::KeyboardFormFactor, Names::TestKeyboardFormFactor, Kind::Text },
    { Ids::Keyboard, Keys::KeyboardLanguage, Names::TestKeyboardLanguage, Kind::Text },
    { Ids::Processor, Keys::ProcessorDuration, Names::TestProcessorDuration, Kind::Int },
    { Ids::Memory, Keys::MemoryDuration, Names::TestMemoryDuration, Kind::Int },
};

// The category is the thousands digit of a four-digit id: 2003 gives 2, while 999 and 10000 give
// 0.
int categoryOf(int id)
{
    return id >= 1000 && id <= 9999 ? id / 1000 : 0;
}

} // namespace

HardwareTest::HardwareTest(const Options& globalOptions, Controller* controller, QWidget* parent,
                           std::unique_ptr<zkq::vormish::TestFactory> factory)
    : AbstractScreen(QCoreApplication::translate("HardwareTest", "Hardware Diagnostics"), parent)
    , globalOptions_(globalOptions)
    , controller_(controller)
{
    QVBoxLayout* layout = ContentLayout();
    layout->setSpacing(20);

    // Needed before the rows are made, because the loop below asks it which tests are supported.
    manager_ = new zkq::vormish::GuiTestManager(this, this, this, std::move(factory));
    connect(manager_, &zkq::vormish::ITestManager::testFinished, this, &HardwareTest::onTestFinished);

    stack_ = new QStackedLayout;
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(5);
    auto* list = new QFrame;
    auto* listLayout = Gui::Utils::CreateVBoxLayout(list);
    // The order of the two addWidget calls fixes the page numbers used elsewhere: 0 is the list of
    // rows, 1 the area where a running test shows its scene.
    stack_->addWidget(Gui::Utils::CreateScrollArea(list, true));
    auto* sceneArea = new QFrame;
    sceneLayout_ = Gui::Utils::CreateVBoxLayout(sceneArea);
    stack_->addWidget(sceneArea);
    stack_->setCurrentIndex(0);
    layout->addLayout(stack_, 1);

    for (const KnownTest& test : kKnownTests) {
        if (!manager_->isTestSupported(test.id)) {
            continue;
        }
        auto* row = new HardwareTestWidget(QString::fromLatin1(test.title), test.id, categoryOf(test.id),
                                           QString::fromLatin1(test.mode), list);
        listLayout->addWidget(row);
        connect(this, &HardwareTest::testStarted, row, &HardwareTestWidget::onTestStarted);
        connect(this, &HardwareTest::testStopped, row, &HardwareTestWidget::onTestStopped);
        connect(this, &HardwareTest::testNotesAdded, row, &HardwareTestWidget::onTestNotesAdded);
        connect(this, &HardwareTest::testDetailAdded, row, &HardwareTestWidget::onTestDetailAdded);
        connect(this, &HardwareTest::showTestResult, row, &HardwareTestWidget::onShowResult);
        // A start from a row's own button is forced; starts made by a batch are not.
        connect(row, &HardwareTestWidget::startTest, this, [this](int id) {
            onStartTest(id, true);
        });
        rows_[test.id] = row;
    }
    listLayout->addStretch();
    // The end iterator doubles as "no batch position", from which advanceBatch begins at the first
    // row. It must be set before the first comparison, and later insertions into a std::map would
    // not invalidate it.
    batchPosition_ = rows_.end();

    auto* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(20);
    buttons->addStretch();
    cancel_ = Gui::Utils::CreatePushButton(tr("&Cancel"), QString(), this);
    cancel_->setEnabled(false);
    connect(cancel_, &QPushButton::clicked, this, &HardwareTest::onCancelClicked);
    finish_ = Gui::Utils::CreatePushButton(tr("&Finish"), QString(), this);
    finish_->setEnabled(false);
    connect(finish_, &QPushButton::clicked, this, &HardwareTest::onFinishClicked);
    runAll_ = Gui::Utils::CreatePushButton(tr("Run &All"), QString(), this);
    connect(runAll_, &QPushButton::clicked, this, &HardwareTest::onStartAllClicked);
    buttons->addWidget(cancel_);
    buttons->addWidget(finish_);
    buttons->addWidget(runAll_);
    layout->addLayout(buttons);

    // A workflow's Diagnose step needs a front end that runs its session.
    if (controller_) {
        controller_->SetTestingSessionRunnerPresent(true);
    }
}

HardwareTest::~HardwareTest()
{
    // The controller is called once more here, so it has to outlive the screen.
    if (controller_) {
        controller_->SetTestingSessionRunnerPresent(false);
    }
}

QString HardwareTest::TestTitle(int id)
{
    const KnownTest* test = knownTest(id);
    return test ? QString::fromLatin1(test->title) : QString();
}

QMap<QString, QVariant> HardwareTest::BuildTestSettings(int id, const Options& options)
{
    QMap<QString, QVariant> settings;
    for (const SettingSource& source : kSettingSources) {
        // Entries with id 0 pass for every test. For Wifi with only the target SSID and the
        // default action set, the map ends up with exactly those two keys.
        if ((source.id != 0 && source.id != id) || !options.IsSet(source.option)) {
            continue;
        }
        const QString key = QString::fromLatin1(source.key);
        switch (source.kind) {
        case Kind::Text: {
            const QString text = QString::fromStdString(options.GetString(source.option));
            // Empty text is left out just like an unset option, whereas a number 0 or a false that
            // was set is inserted.
            if (!text.isEmpty()) {
                settings.insert(key, text);
            }
            break;
        }
        case Kind::Int:
            settings.insert(key, options.GetInt(source.option));
            break;
        case Kind::Bool:
            settings.insert(key, options.GetBool(source.option));
            break;
        }
    }
    return settings;
}

HardwareTestWidget* HardwareTest::rowOf(int id) const
{
    // Null for a test that has no row, which leaves currentRow_ null while such a test runs.
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second;
}

void HardwareTest::showEvent(QShowEvent* event)
{
    // Brings the rows up to date with option changes made while the screen was hidden.
    updateTestRows();
    AbstractScreen::showEvent(event);
}

void HardwareTest::updateTestRows()
{
    // While session options are held they win over the global set, so a change to the global
    // options does not alter the rows in the middle of a session.
    const Options options = sessionOptions_ ? *sessionOptions_ : globalOptions_;
    const Feature& features = Feature::instance();
    bool anyEnabled = false;
    for (const auto& [id, row] : rows_) {
        const KnownTest* test = knownTest(id);
        // Only the option enables a row. Missing hardware support merely marks it, so an
        // unsupported test can still be started and then ends by itself.
        const bool enabled = test && test->option && options.GetBool(test->option);
        const bool supported = !test || !test->feature || features.supports(test->feature);
        row->setEnabled(enabled);
        // A running workflow blocks manual starts, but the row itself stays enabled: advanceBatch
        // skips disabled rows, and the workflow's own batch would otherwise find nothing to run.
        row->setStartEnabled(enabled && !workflowRunning_);
        // A row that holds a result keeps showing it.
        if (row->resultInfo().Result == HardwareTestWidget::RecordNotPerformed) {
            row->setSupported(supported);
        }
        anyEnabled = anyEnabled || enabled;
    }
    runAll_->setEnabled(anyEnabled && !workflowRunning_);
}

// Moves to the next enabled row. With rows A, B and C of which B is disabled, successive calls
// give A, C and then the end. One more call would start again at A, so callers must stop when they
// see the end.
void HardwareTest::advanceBatch()
{
    if (batchPosition_ == rows_.end()) {
        batchPosition_ = rows_.begin();
    } else {
        ++batchPosition_;
    }
    while (batchPosition_ != rows_.end() && !batchPosition_->second->isEnabled()) {
        ++batchPosition_;
    }
}

void HardwareTest::onStartTest(int id, bool forceRun)
{
    // The first start takes a copy of the global options, which the session request then carries
    // along.
    if (!sessionOptions_) {
        sessionOptions_ = globalOptions_;
    }
    // Before the start: a test that ends within it (one not supported here) may end the
    // batch and bring Run All back.
    runAll_->hide();
    if (sessionActive_) {
        cancel_->setEnabled(!sessionOptions_->GetBool(Names::DisableCancel));
        finish_->setEnabled(false);
        qCDebug(lcHardwareTest) << "Attempting to start hardware test" << id;
        // Set before the start, because a test that fails or ends within startTest leads to
        // handlers that read the current row.
        currentRow_ = rowOf(id);
        manager_->startTest(id, BuildTestSettings(id, *sessionOptions_), forceRun);
    } else {
        // There is room for one waiting test: another request before the session opens replaces
        // it. It is stored before the signal, since a directly connected receiver may open the
        // session within the emit.
        pendingTestId_ = id;
        pendingForceRun_ = forceRun;
        emit StartHardwareTestingSession(sessionOptions_);
    }
}

void HardwareTest::OnTestingSessionStarted(std::string sessionUuid, Options options)
{
    qCDebug(lcHardwareTest).noquote()
        << QStringLiteral("Hardware testing session {%1} has started").arg(QString::fromStdString(sessionUuid));
    sessionUuid_ = sessionUuid;
    // The options the session was opened with replace those sent in the request, and the tests are
    // built from them.
    sessionOptions_ = options;
    sessionActive_ = true;
    cancelled_ = false;
    // Before the first test: one that ends within its start enables Finish or ends the batch.
    finish_->setEnabled(false);
    runAll_->hide();
    // A waiting id means a single test was asked for. Run All and a workflow leave it at -1, and
    // so get a batch.
    if (pendingTestId_ != -1) {
        const int id = pendingTestId_;
        // Cleared before the start, or the next session would run this test again instead of a
        // batch.
        pendingTestId_ = -1;
        onStartTest(id, pendingForceRun_);
    } else {
        // advanceBatch reads the rows' enabled state, so they must first follow this session's
        // options, which can differ from the global ones.
        updateTestRows();
        qCDebug(lcHardwareTest) << "Running batch of hardware tests";
        // Set before the first start, so that a test ending within it is treated as part of the
        // batch.
        batchRunning_ = true;
        advanceBatch();
        if (batchPosition_ == rows_.end()) {
            qCDebug(lcHardwareTest) << "Nothing to run, moving to end hardware testing session.";
            // With no enabled row the session is still closed properly, so whoever waits for its
            // results gets them.
            onFinishClicked();
            return;
        }
        onStartTest(batchPosition_->first, false);
    }
}

void HardwareTest::showScene(QWidget* scene)
{
    sceneLayout_->addWidget(scene);
    // The switch to the scene page is undone by onTestFinished or by a cancel.
    if (stack_->currentIndex() != 1) {
        stack_->setCurrentIndex(1);
    }
}

void HardwareTest::testCreationFailed(int id)
{
    if (currentRow_) {
        currentRow_->resetResult();
        currentRow_->addNote(tr("Error"), tr("Test could not be performed to due an unknown error."));
        currentRow_->markSkipped();
        currentRow_->setEnabled(false);
        // With no current row, onTestFinished does not ask the operator for a comment on a test
        // that never ran.
        currentRow_ = nullptr;
    }
    cancel_->setEnabled(false);
    // Goes through the normal end of a test, so that a batch carries on with the next row after a
    // failure.
    onTestFinished(id);
}

void HardwareTest::onTestFinished(int id)
{
    // Automatic tests run without the operator and get no comment dialog, nor do tests the
    // hardware does not support. A batch waits here until the dialog is closed.
    if (currentRow_ && currentRow_->mode() != QLatin1String(kAutomatic)
        && currentRow_->resultInfo().Result != HardwareTestWidget::RecordNotSupported) {
        TestNotesDialog dialog(currentRow_->title(), currentRow_->resultInfo(), this);
        // Whatever arrives during the dialog's own event loop may change the current row.
        HardwareTestWidget* row = currentRow_;
        if (dialog.exec() == QDialog::Accepted && !dialog.GetComments().isEmpty()) {
            row->addNote(tr("Comment"), dialog.GetComments());
            qCDebug(lcHardwareTest) << "A comment has been manually added to hardware test" << id;
        }
    }
    finish_->setEnabled(true);
    cancel_->setEnabled(false);
    qCDebug(lcHardwareTest) << "Cleaning up test" << id;
    // The finished test has to be stopped before the batch starts the next one below.
    manager_->stopTest();
    currentRow_ = nullptr;
    stack_->setCurrentIndex(0);
    // A single run ends here and leaves the session open, so more tests can be started until
    // Finish is pressed. The cancelled flag keeps an end that arrives after a cancel from moving
    // the batch on.
    if (!batchRunning_ || cancelled_) {
        qCDebug(lcHardwareTest) << "Hardware test" << id << "has finished running";
        emit testStopped(id);
        return;
    }
    advanceBatch();
    if (batchPosition_ == rows_.end()) {
        qCDebug(lcHardwareTest) << "All tests configured to be ran, have finished";
        // The last test of a batch closes the session without waiting for the operator to press
        // Finish.
        onFinishClicked();
    } else {
        // Has to stay the last step: if the test ends within its start, the nested call has
        // already moved the batch on or closed the session by the time this returns.
        onStartTest(batchPosition_->first, false);
    }
}

void HardwareTest::onStartAllClicked()
{
    // Results of earlier runs are dropped, so that the report of the new batch does not mix them
    // in.
    for (const auto& [id, row] : rows_) {
        row->resetResult();
    }
    runAll_->hide();
    // No test id is stored here, and that is what makes OnTestingSessionStarted run a batch.
    emit StartHardwareTestingSession(sessionOptions_);
}

void HardwareTest::onCancelClicked()
{
    qCDebug(lcHardwareTest) << "Hardware testing session cancelled";
    // Set before anything is stopped, so that an end reported from here on cannot start another
    // test.
    cancelled_ = true;
    cancel_->setEnabled(false);
    runAll_->show();
    batchRunning_ = false;
    batchPosition_ = rows_.end();
    stack_->setCurrentIndex(0);
    // Remembered because currentRow_ is cleared below, while the skipped mark can only be set
    // after the rows' update.
    HardwareTestWidget* cancelledRow = currentRow_;
    if (cancelledRow) {
        cancelledRow->resetResult();
        manager_->stopTest();
        currentRow_ = nullptr;
    }
    // Dropped before the update, so that the rows go back to following the global options.
    sessionOptions_.reset();
    updateTestRows();
    // After the rows' update, which would clear the mark of a row without a result.
    if (cancelledRow) {
        cancelledRow->markSkipped();
    }
    // A cancelled session is closed like a finished one and still reports a result for each row.
    onFinishClicked();
}

void HardwareTest::onFinishClicked()
{
    // The uuid is the sign of an open session. It is cleared at the end of this method, so a
    // second call after that does nothing and no session reports twice.
    if (sessionUuid_.empty()) {
        qCDebug(lcHardwareTest) << "No testing session in progress, ignoring request to finish";
        return;
    }
    qCDebug(lcHardwareTest).noquote()
        << QStringLiteral("Hardware testing session {%1} has finished").arg(QString::fromStdString(sessionUuid_));
    batchRunning_ = false;
    sessionActive_ = false;
    sessionOptions_.reset();
    runAll_->show();
    finish_->setEnabled(false);
    cancel_->setEnabled(false);
    std::vector<Common::DataStructs::TestResultInfo> results;
    // Rows that were not run are included, and the results come in order of test id.
    for (const auto& [id, row] : rows_) {
        results.push_back(row->resultInfo());
    }
    emit TestingSessionFinished(sessionUuid_, results);
    sessionUuid_.clear();
}

void HardwareTest::OnHardwareInfoAvailable()
{
    // The feature bits must be determined first, because the update below reads them to mark
    // unsupported rows.
    Feature::instance().determineDiagnosticSupport(false);
    updateTestRows();
}

void HardwareTest::OnWorkflowStarted()
{
    // Blocks only the start buttons and Run All. The workflow's own session still comes in through
    // OnTestingSessionStarted and runs as a batch.
    workflowRunning_ = true;
    updateTestRows();
}

void HardwareTest::OnWorkflowFinished()
{
    // The update that follows gives the start buttons back to the rows whose option is set.
    workflowRunning_ = false;
    updateTestRows();
}
