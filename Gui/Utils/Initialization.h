#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariant>
#include <Qt>

#include <functional>
#include <optional>

class QApplication;
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;
class Options;
class ScrollArea;

Q_DECLARE_LOGGING_CATEGORY(lcGui)

// The graphical front end's toolbox: the scaling set before the application object
// exists, the loaders of our resources, and the factories that give every widget the
// same focus, object names and spacing that the style sheet selects on.
namespace Gui::Utils {

// The one fixed-pitch family of the hex and sector views.
inline constexpr const char* FixedPitchFamily = "DejaVu Sans Mono";

// What the primary screen reports, for the scaling detection.
struct ScreenMetrics {
    double physicalDpi = 0;
    int width = 0;
    int height = 0;
};

// The environment variable and value that fix the scaling.
struct ScalingEnvironment {
    QByteArray variable;
    QByteArray value;
    bool operator==(const ScalingEnvironment&) const = default;
};

// 2 for a dense screen larger than full HD, else 0 (let Qt choose).
double DetectScalingFactor(const std::optional<ScreenMetrics>& screen);
// The option's factor when given, else the detected one; a factor of 0 or less leaves
// the choice to Qt.
ScalingEnvironment ChooseScaling(std::optional<double> option, const std::optional<ScreenMetrics>& screen);
// The primary screen through a temporary application object; none without a screen.
std::optional<ScreenMetrics> ReadPrimaryScreen();

// Sets the scaling variables from the option set; must run before the application object
// exists. The reader runs only when the option is absent.
void ConfigureUiScaling(const Options& options, const std::function<std::optional<ScreenMetrics>()>& readScreen);

// Before the application object: the platform plug-in of a Windows build.
void ConfigurePlatform();
// After the application object: window icon, attributes, fonts, style and style sheet.
void ApplyApplicationLook(QApplication& app);

bool LoadFont(const QString& fileName);
QString LoadStyleSheet(const QString& name);
QPixmap GetPixmap(const QString& name, const QSize& size);
QPixmap GetSquarePixmap(const QString& name, int extent);
QSize GetScreenSize();

void SetStyleProperty(QWidget* widget, const char* name, const QVariant& value);
QVariant GetStyleProperty(QWidget* widget, const char* name);
void Repolish(QWidget* widget);
void ClearLayout(QLayout* layout);

QCheckBox* CreateCheckBox(const QString& text, const QString& toolTip = {}, QWidget* parent = nullptr);
QComboBox* CreateComboBox(const QString& placeholderText = {}, QWidget* parent = nullptr);
QLabel* CreateHeader(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
QLabel* CreateSubHeader(const QString& text, bool separator = false, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = {});
QLabel* CreateParagraphHeader(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
QFrame* CreateHorizontalLine(int minimumWidth = -1, int maximumWidth = -1);
QFrame* CreateVerticalLine(int minimumHeight = -1, int maximumHeight = -1);
ScrollArea* CreateScrollArea(QWidget* widget, bool widgetResizable);
QHBoxLayout* CreateHBoxLayout(QWidget* parent = nullptr);
QHBoxLayout* CreateIndentedHBoxLayout(QWidget* parent = nullptr);
QVBoxLayout* CreateVBoxLayout(QWidget* parent = nullptr);
QPushButton* CreatePushButton(const QString& text, const QString& toolTip = {}, QWidget* parent = nullptr);
QPushButton* CreateSecondaryButton(const QString& text, const QString& toolTip = {}, QWidget* parent = nullptr);
QRadioButton* CreateRadioButton(const QString& text, const QString& toolTip = {}, QWidget* parent = nullptr);
QToolButton* CreateToolButton(const QString& text, const QString& toolTip = {}, QWidget* parent = nullptr);
QSlider* CreateSlider(QWidget* parent = nullptr);

} // namespace Gui::Utils
