#pragma once

#include "HardwareTests/src/gui/KeyDefinition.h"
#include "HardwareTests/src/gui/KeyState.h"

#include <QWidget>

class QLabel;

namespace zkq::vormish {

// One key of the on-screen keyboard: its main legend below, the secondary one above, and
// its state as the style sheet's "state" property.
class KeyWidget : public QWidget {
    Q_OBJECT

public:
    KeyWidget(const KeyDefinition& lower, const KeyDefinition& upper, const QSize& size, QWidget* parent = nullptr);
    ~KeyWidget() override;

    void setState(const KeyState& state);

    const KeyDefinition& lower() const { return m_lower; }
    const KeyDefinition& upper() const { return m_upper; }
    KeyState state() const { return m_state; }
    QLabel* lowerLabel() const { return m_lowerLabel; }
    QLabel* upperLabel() const { return m_upperLabel; }
    bool isBlank() const { return m_lower.legend.isEmpty() && m_upper.legend.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KeyDefinition m_lower;
    KeyDefinition m_upper;
    QLabel* m_lowerLabel = nullptr;
    QLabel* m_upperLabel = nullptr;
    KeyState m_state = KeyState::Untested;
};

} // namespace zkq::vormish
