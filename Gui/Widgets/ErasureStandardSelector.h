#pragma once

#include "Device/Standards/ErasureStandard.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;

// A chooser of one erasure standard among the offered ones. It announces a changed
// selection and the recommended minimum verification share of the chosen standard.
class ErasureStandardSelector : public QWidget {
    Q_OBJECT

public:
    explicit ErasureStandardSelector(QWidget* parent = nullptr);

    // The standards of these keys (all of them for none or an unknown key), nothing selected.
    void SetChoices(const std::vector<std::string>& keys);
    // The empty standard when nothing (or nothing offered) is selected.
    Common::ErasureStandard GetSelectedStandard() const;
    void Select(const Common::ErasureStandard& standard);
    // A custom key that is not offered falls back to the first offered custom standard.
    void SelectByKey(const QString& key);
    int CurrentIndex() const;
    void SetCurrentIndex(int index);

    QComboBox* Combo() const { return combo_; }

signals:
    void SelectionChanged();
    void MinimumVerifyPercentChanged(int percent);

private:
    QComboBox* combo_ = nullptr;
    std::vector<Common::ErasureStandard> standards_;
};
