/*
 * Shows one hardware test as a row and collects the outcome that goes into the report. A click on
 * the start button only emits startTest with the row's id; the row changes when the test events
 * come back through the slots. Start clears the previous outcome, notes and details then pile up
 * in info_, and a result sets both the record and the icon. Results, notes and details carrying
 * another id are dropped, while start and stop switch the button whatever the id. supported_
 * decides whether a reset may clear the icon.
 */
#include "Gui/Widgets/HardwareTestWidget.h"

#include "Gui/Utils/Initialization.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcHardwareTestRow, "gui.hardwaretest.row")

constexpr int kIconExtent = 25;

// The report's result of each test-library result, and what the state icon shows for it.
struct ResultLook {
    zkq::vormish::ITest::TestResult result;
    // Goes into info_.Result, so it is a RecordResult value rather than the test library's own
    // number.
    int recordResult;
    const char* image;
    // Kept untranslated and passed through tr() when shown. The context given to QT_TRANSLATE_NOOP
    // must stay equal to the class name, or tr() finds no translation.
    const char* toolTip;
};

constexpr ResultLook kResultLooks[] = {
    { zkq::vormish::ITest::Pass, HardwareTestWidget::RecordPass, "icon-success.svg",
      QT_TRANSLATE_NOOP("HardwareTestWidget", "Test passed") },
    { zkq::vormish::ITest::Fail, HardwareTestWidget::RecordFail, "icon-failure-circle.svg",
      QT_TRANSLATE_NOOP("HardwareTestWidget", "Test failed") },
    { zkq::vormish::ITest::Skipped, HardwareTestWidget::RecordSkipped, "icon-skipped.svg",
      QT_TRANSLATE_NOOP("HardwareTestWidget", "Test skipped") },
    { zkq::vormish::ITest::NotSupported, HardwareTestWidget::RecordNotSupported, "icon-not-supported.svg",
      QT_TRANSLATE_NOOP("HardwareTestWidget", "Test not supported") },
};

// None for NotPerformed and for values outside the scale.
const ResultLook* lookOf(zkq::vormish::ITest::TestResult result)
{
    // The returned pointer refers to the static table, so it stays valid after the call.
    for (const ResultLook& look : kResultLooks) {
        if (look.result == result) {
            return &look;
        }
    }
    return nullptr;
}

} // namespace

HardwareTestWidget::HardwareTestWidget(const QString& title, int id, int category, const QString& mode, QWidget* parent)
    : QWidget(parent)
    , id_(id)
    , title_(title)
    , mode_(mode)
{
    // The record is complete from the start: a row whose test never runs reports
    // RecordNotPerformed with its id, category and name.
    info_.Id = id;
    info_.Category = category;
    info_.Name = title.toStdString();
    info_.Result = RecordNotPerformed;

    setMaximumWidth(1000);
    auto* column = Gui::Utils::CreateVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = Gui::Utils::CreateHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    stateIcon_ = new QLabel(this);
    stateIcon_->setFixedWidth(30);
    stateIcon_->setToolTip(tr("Test not run"));
    row->addWidget(stateIcon_);
    row->addWidget(Gui::Utils::CreateSubHeader(title, false, this));
    row->addStretch();
    startButton_ = new QPushButton(this);
    startButton_->setIcon(QIcon(Gui::Utils::GetSquarePixmap(QStringLiteral("icon-play.svg"), 400)));
    startButton_->setFocusPolicy(Qt::TabFocus);
    startButton_->setObjectName(QStringLiteral("ReverseIcon"));
    row->addWidget(startButton_);
    column->addLayout(row);
    column->addWidget(Gui::Utils::CreateHorizontalLine());
    column->addSpacing(5);

    // The button is not disabled here; that happens in onTestStarted, once the start is announced.
    connect(startButton_, &QPushButton::clicked, this, [this] {
        qCDebug(lcHardwareTestRow) << "Hardware test" << id_ << "is being started manually";
        emit startTest(id_);
    });
}

void HardwareTestWidget::showIcon(const char* image, const QString& toolTip)
{
    stateIcon_->setPixmap(Gui::Utils::GetSquarePixmap(QString::fromLatin1(image), kIconExtent));
    stateIcon_->setToolTip(toolTip);
}

void HardwareTestWidget::clearIcon(const QString& toolTip)
{
    stateIcon_->clear();
    stateIcon_->setToolTip(toolTip);
}

// Record and row tooltip are emptied together because addNote fills both. Without this, notes of a
// second run would be appended to those of the first.
void HardwareTestWidget::resetResult()
{
    info_.Result = RecordNotPerformed;
    info_.Notes.clear();
    info_.Details.clear();
    setToolTip(QString());
    // An unsupported test keeps saying so until a result replaces the icon.
    if (supported_) {
        clearIcon(tr("Test not run"));
    }
}

// With rows 3 and 7, a start of test 7 resets row 7 alone but disables the button in both.
void HardwareTestWidget::onTestStarted(int id)
{
    if (id == id_) {
        resetResult();
    }
    // While any test runs, no row can be started.
    startButton_->setEnabled(false);
}

void HardwareTestWidget::onTestStopped(int)
{
    startButton_->setEnabled(true);
}

void HardwareTestWidget::addNote(const QString& context, const QString& note)
{
    info_.Notes.push_back({ context.toStdString(), note.toStdString() });
    const QString line = context + QStringLiteral(": ") + note;
    // The row's tooltip is itself the accumulator: notes "a" and "b" under context "X" give "X:
    // a", then "X: b" on a second line. Text set on it elsewhere would become part of the list.
    setToolTip(toolTip().isEmpty() ? line : toolTip() + QLatin1Char('\n') + line);
}

void HardwareTestWidget::onTestNotesAdded(int id, const QString& context, const QString& notes)
{
    if (id == id_) {
        addNote(context, notes);
    }
}

void HardwareTestWidget::addDetail(const QMap<QString, QString>& detail)
{
    std::map<std::string, std::string> converted;
    for (auto it = detail.cbegin(); it != detail.cend(); ++it) {
        converted[it.key().toStdString()] = it.value().toStdString();
    }
    // Each call adds one map to the list, so equal keys in separate calls do not overwrite each
    // other.
    info_.Details.push_back(std::move(converted));
}

void HardwareTestWidget::onTestDetailAdded(int id, const QMap<QString, QString>& detail)
{
    if (id == id_) {
        addDetail(detail);
    }
}

void HardwareTestWidget::onShowResult(int id, zkq::vormish::ITest::TestResult result)
{
    if (id != id_) {
        return;
    }
    if (result == zkq::vormish::ITest::NotPerformed) {
        // Only the record changes; the icon and its tooltip stay as they were.
        info_.Result = RecordNotPerformed;
        return;
    }
    const ResultLook* look = lookOf(result);
    if (!look) {
        // A value missing from kResultLooks leaves both record and icon untouched.
        return;
    }
    info_.Result = look->recordResult;
    showIcon(look->image, tr(look->toolTip));
    if (result == zkq::vormish::ITest::NotSupported) {
        // Makes the next resetResult keep the icon just set.
        supported_ = false;
    }
}

void HardwareTestWidget::markSkipped()
{
    // Used without a null check, which holds as long as kResultLooks has an entry for Skipped;
    // setSupported relies on the NotSupported entry likewise.
    const ResultLook* look = lookOf(zkq::vormish::ITest::Skipped);
    showIcon(look->image, tr(look->toolTip));
}

// Changes the flag and the icon but not info_.Result, which only a reset or a reported result sets
// after construction.
void HardwareTestWidget::setSupported(bool supported)
{
    supported_ = supported;
    if (supported) {
        clearIcon(tr("Not performed"));
    } else {
        const ResultLook* look = lookOf(zkq::vormish::ITest::NotSupported);
        showIcon(look->image, tr(look->toolTip));
    }
}

void HardwareTestWidget::setStartEnabled(bool enabled)
{
    startButton_->setEnabled(enabled);
}
