#pragma once

#include "HardwareTests/src/gui/KeyDefinition.h"
#include "HardwareTests/src/gui/KeyState.h"
#include "HardwareTests/src/gui/KeyboardLayouts.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zkq::vormish {

class KeyWidget;
class VormishGuiTestDecorator;

// The on-screen keyboard of the keyboard test in one of two form factors and six
// languages. While the operator may configure it every key is grey; while the test
// listens each key event lights the key it matches, or a message when none does.
class KeyboardWidget : public QWidget {
    Q_OBJECT

public:
    enum FormFactor { FullSize = 0, Compact = 1 };

    KeyboardWidget(VormishGuiTestDecorator* host, QWidget* parent = nullptr);
    ~KeyboardWidget() override;

    void setConfigurable(bool configurable);
    // A setting word ("full", "compact"; "us", "fi", "de", "be", "fr", "jp"); any other
    // word keeps the current choice.
    void setFormFactor(const QString& word);
    void setLanguage(const QString& word);
    void rebuild();
    void testKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const KeyState& state);

    // For the layout builders.
    void clear();
    void addKeyToGrid(QGridLayout* grid, const KeyDefinition& lower, const KeyDefinition& upper, int row, int column,
                      int rowSpan, int columnSpan, const QSize& size);
    void addKeyToRow(QHBoxLayout* row, const KeyDefinition& lower, const KeyDefinition& upper, const QSize& size);
    KeyWidget* makeSpacerKey(const QSize& size);
    void disableUntestableKeys();

    int formFactor() const { return m_formFactor; }
    int language() const { return m_language; }
    bool isConfigurable() const { return m_configurable; }
    const QList<KeyWidget*>& keys() const { return m_keys; }
    QComboBox* formFactorChoice() const { return m_formFactorChoice; }
    QComboBox* languageChoice() const { return m_languageChoice; }
    QLabel* mismatchLabel() const { return m_mismatch; }
    QGridLayout* mainBlock() const { return m_mainBlock; }
    QGridLayout* navigationCluster() const { return m_navigation; }
    // None on a compact keyboard.
    QGridLayout* numPad() const { return m_numPad; }
    QHBoxLayout* functionRow() const { return m_functionRow; }

signals:
    void keyEventCaptured(zkq::vormish::KeyWidget* keyWidget);

private slots:
    void onFormFactorChanged(int index);
    void onLanguageChanged(int index);

private:
    struct KeyMapEntry {
        QString legend;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        KeyWidget* widget;
    };

    void buildUsLayout();
    void buildGermanLayout();
    void buildBelgianFrenchLayout();
    void buildKeyboard(const QList<KeyboardLayouts::LayoutRow>& block);
    void buildFunctionRow();
    QGridLayout* buildGrid(const QList<KeyboardLayouts::LayoutRow>& rows, Qt::KeyboardModifiers modifiers);
    void setAllKeys(KeyState state);
    void mark(KeyWidget* widget, KeyState state);
    void reportMismatch(Qt::Key key, Qt::KeyboardModifiers modifiers, KeyState state);
    void resetMismatch();

    int m_formFactor = FullSize;
    int m_language = KeyboardLayouts::EnglishUs;
    KeyboardLayouts::Family m_family = KeyboardLayouts::Family::Us;
    bool m_configurable = false;
    QComboBox* m_languageChoice = nullptr;
    QComboBox* m_formFactorChoice = nullptr;
    QVBoxLayout* m_keyboardLayout = nullptr;
    QHBoxLayout* m_functionRow = nullptr;
    QHBoxLayout* m_bodyRow = nullptr;
    QGridLayout* m_mainBlock = nullptr;
    QGridLayout* m_navigation = nullptr;
    QGridLayout* m_numPad = nullptr;
    QList<KeyMapEntry> m_keyMap;
    QList<KeyWidget*> m_keys;
    QList<KeyWidget*> m_spacers;
    QLabel* m_mismatch = nullptr;
};

} // namespace zkq::vormish
