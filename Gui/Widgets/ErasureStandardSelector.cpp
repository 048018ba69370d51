#include "Gui/Widgets/ErasureStandardSelector.h"

#include "Gui/Utils/Initialization.h"

#include <QComboBox>
#include <QVBoxLayout>

ErasureStandardSelector::ErasureStandardSelector(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    combo_ = Gui::Utils::CreateComboBox(tr("-- No Selection --"));
    layout->addWidget(combo_);
    connect(combo_, &QComboBox::currentIndexChanged, this, &ErasureStandardSelector::SelectionChanged);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] {
        emit MinimumVerifyPercentChanged(GetSelectedStandard().GetMinimumVerifyPercent());
    });
}

void ErasureStandardSelector::SetChoices(const std::vector<std::string>& keys)
{
    combo_->clear();
    standards_.clear();
    for (const Common::ErasureStandard& standard : Common::ErasureStandard::FromKeys(keys)) {
        standards_.push_back(standard);
        combo_->addItem(standard.GetName(), standard.GetKey());
        // Items of the same name share one tool tip, on the first of them.
        const int item = combo_->findText(standard.GetName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        combo_->setItemData(item, standard.Describe(), Qt::ToolTipRole);
    }
}

Common::ErasureStandard ErasureStandardSelector::GetSelectedStandard() const
{
    const QString key = combo_->currentData().toString();
    for (const Common::ErasureStandard& standard : standards_) {
        if (!key.isEmpty() && standard.GetKey() == key) {
            return standard;
        }
    }
    return {};
}

void ErasureStandardSelector::Select(const Common::ErasureStandard& standard)
{
    SelectByKey(standard.GetKey());
}

void ErasureStandardSelector::SelectByKey(const QString& key)
{
    const int found = combo_->findData(key.toLower());
    if (found >= 0) {
        combo_->setCurrentIndex(found);
        return;
    }
    if (key.startsWith(QLatin1String("custom"), Qt::CaseInsensitive)) {
        for (int n = 1; n <= 9; ++n) {
            const int custom = combo_->findData(QStringLiteral("custom_%1").arg(n));
            if (custom >= 0) {
                combo_->setCurrentIndex(custom);
                return;
            }
        }
    }
}

int ErasureStandardSelector::CurrentIndex() const
{
    return combo_->currentIndex();
}

void ErasureStandardSelector::SetCurrentIndex(int index)
{
    combo_->setCurrentIndex(index);
}
