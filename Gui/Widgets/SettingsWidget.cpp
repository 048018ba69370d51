/*
 * Gives settings pages their shared building blocks: a two-column page, titled sections, rows of
 * two widgets and a check box writer. A page typically fills its columns through AddSection, whose
 * builder adds rows made by the row helpers, and hands both columns to CreateTwoColumnLayout. Load
 * and Save do nothing here and are there for pages to override.
 */
#include "Gui/Widgets/SettingsWidget.h"

#include "Gui/Utils/Initialization.h"
#include "common/Options.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int ColumnMinimumWidth = 300;
constexpr int ColumnMaximumWidth = 450;
constexpr int PageMinimumHeight = 400;

// The caller supplies the empty row, so plain and indented rows share one filling. It is returned
// for the caller to add to a column.
QHBoxLayout* FillRow(QHBoxLayout* row, QWidget* first, QWidget* second, int firstStretch, int secondStretch)
{
    row->addWidget(first, firstStretch);
    row->addWidget(second, secondStretch);
    row->addStretch();
    return row;
}

} // namespace

SettingsWidget::SettingsWidget(QWidget* parent)
    : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

void SettingsWidget::Load(Options&) {}

void SettingsWidget::Save(Options&) {}

bool SettingsWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel turned while scrolling the page must not move a slider it passes over.
    if (event->type() == QEvent::Wheel && qobject_cast<QSlider*>(watched)) {
        // Returning true keeps the event from the slider. This works only for sliders on which the
        // page has installed itself as event filter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsWidget::CreateTwoColumnLayout(QHBoxLayout* page, QVBoxLayout* left, QVBoxLayout* right,
                                           QWidget* rightContainer)
{
    auto* leftContainer = new QWidget;
    leftContainer->setMinimumWidth(ColumnMinimumWidth);
    leftContainer->setMaximumWidth(ColumnMaximumWidth);
    leftContainer->setContentsMargins(0, 0, 0, 0);
    leftContainer->setLayout(left);

    // A caller passes its own container when it needs a handle on the right column, for instance
    // to hide it as a whole. That container must not have a layout yet, because setLayout does not
    // replace an existing one.
    if (!rightContainer) {
        rightContainer = new QWidget;
    }
    rightContainer->setMinimumWidth(ColumnMinimumWidth);
    rightContainer->setMaximumWidth(ColumnMaximumWidth);
    rightContainer->setLayout(right);
    rightContainer->setContentsMargins(0, 0, 0, 0);

    auto* separator = new QWidget;
    // The separator also keeps the page at least 400 high. The margins of 30 and 5 below leave 365
    // of that for the line.
    separator->setMinimumHeight(PageMinimumHeight);
    separator->setContentsMargins(0, 0, 0, 0);
    auto* separatorBox = new QVBoxLayout(separator);
    separatorBox->setContentsMargins(0, 30, 0, 5);
    separatorBox->addWidget(Gui::Utils::CreateVerticalLine());

    page->addWidget(leftContainer);
    page->addSpacing(20);
    page->addWidget(separator);
    page->addSpacing(20);
    page->addWidget(rightContainer);
    page->addStretch();
}

void SettingsWidget::AddSection(const QString& title, QVBoxLayout* column,
                                const std::function<void(QVBoxLayout*)>& builder, bool last)
{
    auto* header = Gui::Utils::CreateVBoxLayout();
    header->setSpacing(5);
    header->addWidget(Gui::Utils::CreateSubHeader(title));
    header->addWidget(Gui::Utils::CreateHorizontalLine());
    column->addLayout(header);
    column->addSpacing(10);
    // The builder runs at once, between the header and the closing space, so what it adds lands
    // under this title. It is not stored, so it may capture the caller's locals by reference.
    builder(column);
    // The stretch after the last section takes up the spare height and keeps the sections at the
    // top of the column.
    if (last) {
        column->addStretch();
    } else {
        column->addSpacing(20);
    }
}

QHBoxLayout* SettingsWidget::CreateLabeledRow(const QString& text, QWidget* field, int labelStretch, int fieldStretch)
{
    return FillRow(Gui::Utils::CreateHBoxLayout(), new QLabel(text), field, labelStretch, fieldStretch);
}

QHBoxLayout* SettingsWidget::CreateRow(QWidget* first, QWidget* second, int firstStretch, int secondStretch)
{
    return FillRow(Gui::Utils::CreateHBoxLayout(), first, second, firstStretch, secondStretch);
}

QHBoxLayout* SettingsWidget::CreateIndentedRow(QWidget* first, QWidget* second, int firstStretch, int secondStretch)
{
    return FillRow(Gui::Utils::CreateIndentedHBoxLayout(), first, second, firstStretch, secondStretch);
}

void SettingsWidget::SaveCheckBox(QCheckBox* box, Options& options, const std::string& name, bool checkedMeansTrue,
                                  bool removeFalse)
{
    // With checkedMeansTrue false, an unchecked box gives true and a checked one gives false. That
    // false is then stored or removed, depending on removeFalse.
    const bool value = box->isChecked() == checkedMeansTrue;
    if (value || !removeFalse) {
        options.SetBool(name, value);
    } else {
        options.Remove(name);
    }
}
