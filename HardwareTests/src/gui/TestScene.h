#pragma once

#include <QList>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QSvgWidget;
class QVBoxLayout;

namespace zkq::vormish {

class TestActionButton;
class VormishGuiTestDecorator;

// The page of an interactive hardware test: instructions, the test's picture and
// widgets, a row of action buttons (Fail, Pass and the test's own) and Skip below.
// It knows nothing of tests; it lays out, shows and hides its parts and reports clicks.
class TestScene : public QWidget {
    Q_OBJECT

public:
    enum Button { PassButton = 1, FailButton = 2, SkipButton = 4 };

    static constexpr int MinimumInstructionsWidth = 400;
    static constexpr int EmptyInstructionsHeight = 40;

    explicit TestScene(VormishGuiTestDecorator* decorator);

    void setInstructions(const QString& text);
    void setImage(const QString& path);
    void setImageVisible(bool visible);
    void addSceneWidget(QWidget* widget);
    void addActionButton(QWidget* button);
    void setButtons(int buttons);
    QList<TestActionButton*> visibleActionButtons() const;

    QLabel* instructionsLabel() const { return m_instructions; }
    QSvgWidget* image() const { return m_image; }
    TestActionButton* passButton() const { return m_pass; }
    TestActionButton* failButton() const { return m_fail; }
    TestActionButton* skipButton() const { return m_skip; }

signals:
    void passClicked();
    void failClicked();
    void skipClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitInstructions();

    VormishGuiTestDecorator* m_decorator;
    QLabel* m_instructions;
    QFrame* m_container;
    QVBoxLayout* m_sceneLayout;
    QFrame* m_actionRow;
    QHBoxLayout* m_actionLayout;
    QFrame* m_skipRow;
    QHBoxLayout* m_skipLayout;
    TestActionButton* m_pass;
    TestActionButton* m_fail;
    TestActionButton* m_skip;
    QSvgWidget* m_image = nullptr;
};

} // namespace zkq::vormish
