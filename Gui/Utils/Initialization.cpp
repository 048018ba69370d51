/*
 * Prepares the look of the Qt front end and builds its widgets. Scaling and platform come first:
 * one option or the primary screen is turned into a single environment variable, which has to be
 * in place before the application object exists. Afterwards ApplyApplicationLook pulls fonts,
 * pixmaps and the style sheet out of the Qt resources. The factories hand out widgets whose object
 * names and dynamic properties are the hooks for that style sheet, and SetStyleProperty makes a
 * later change of such a property visible. Nothing is kept between calls here; the results live in
 * the environment, the application and the widgets.
 */
#include "Gui/Utils/Initialization.h"

#include "Gui/Widgets/ScrollArea.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/System.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommonStyle>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <boost/any.hpp>

// Defined outside the namespace because the header declares lcGui at global scope.
Q_LOGGING_CATEGORY(lcGui, "gui")

namespace Gui::Utils {

namespace {

constexpr int LayoutSpacing = 10;
constexpr int IndentedRowMargin = 26;

void SetToolTipWhenGiven(QWidget* widget, const QString& toolTip)
{
    if (!toolTip.isEmpty()) {
        widget->setToolTip(toolTip);
    }
}

// The option is declared as a decimal number; an options file may still carry an int
// or a text, which the loader keeps as given.
std::optional<double> ReadScalingOption(const Options& options)
{
    // The local store keeps the iterator and the pointers taken from it below valid until the
    // function returns.
    const Options::Store store = options.GetStore();
    const auto it = store.find(Common::OptionNames::UiScalingFactor);
    if (it == store.end() || it->second.empty()) {
        return std::nullopt;
    }
    const boost::any& value = it->second.value();
    // The pointer form of any_cast matches the exact type and yields null otherwise, so the types
    // can be tried in turn without an exception.
    if (const double* d = boost::any_cast<double>(&value)) {
        return *d;
    }
    if (const int* i = boost::any_cast<int>(&value)) {
        return *i;
    }
    if (const std::string* s = boost::any_cast<std::string>(&value)) {
        bool ok = false;
        // The conversion uses the C locale: "1.5" gives 1.5, while "1,5" fails and counts as no
        // option.
        const double d = QString::fromStdString(*s).toDouble(&ok);
        if (ok) {
            return d;
        }
    }
    return std::nullopt;
}

// Limits the length of a separator line: its width when horizontal, else its height. A minimum of
// 0 or less, such as the factories' default of -1, sets nothing.
void SetLineLimits(QFrame* line, int minimum, int maximum, bool horizontal)
{
    if (minimum > 0) {
        horizontal ? line->setMinimumWidth(minimum) : line->setMinimumHeight(minimum);
    }
    // A maximum counts only when it is above the minimum: 100 and 300 set both limits, 100 and 50
    // only the minimum.
    if (maximum > 0 && minimum < maximum) {
        horizontal ? line->setMaximumWidth(maximum) : line->setMaximumHeight(maximum);
    }
}

QHBoxLayout* MakeHBox(QWidget* parent, int leftMargin)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(leftMargin, 0, 0, 0);
    layout->setSpacing(LayoutSpacing);
    return layout;
}

} // namespace

// All three comparisons are strict and must hold together: 3840x2160 at 160 dpi gives 2, but
// 1920x1080 gives 0 at whatever density, and so does 2560x1080. Without a screen the result is 0
// as well.
double DetectScalingFactor(const std::optional<ScreenMetrics>& screen)
{
    if (screen && screen->physicalDpi > 96 && screen->width > 1920 && screen->height > 1080) {
        return 2;
    }
    return 0;
}

// A given option wins even when it is 0, which turns detection off on a dense screen too. A factor
// of 1.5 becomes QT_SCALE_FACTOR=1.50; a factor of 0 becomes QT_AUTO_SCREEN_SCALE_FACTOR=1.
ScalingEnvironment ChooseScaling(std::optional<double> option, const std::optional<ScreenMetrics>& screen)
{
    const double factor = option ? *option : DetectScalingFactor(screen);
    if (factor > 0) {
        return { "QT_SCALE_FACTOR", QByteArray::number(factor, 'f', 2) };
    }
    return { "QT_AUTO_SCREEN_SCALE_FACTOR", "1" };
}

// Qt allows one application object at a time, so this has to run before the real one is created;
// the probe is gone when the function returns.
std::optional<ScreenMetrics> ReadPrimaryScreen()
{
    // QGuiApplication keeps a reference to argc, so the variable is declared first and outlives
    // the probe.
    int argc = 0;
    QGuiApplication probe(argc, nullptr);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    // The numbers are copied out because the screen object does not survive the probe.
    return ScreenMetrics { screen->physicalDotsPerInch(), screen->geometry().width(), screen->geometry().height() };
}

void ConfigureUiScaling(const Options& options, const std::function<std::optional<ScreenMetrics>()>& readScreen)
{
    const std::optional<double> option = ReadScalingOption(options);
    // With an option given, ChooseScaling never looks at the screen, so the reader and its cost
    // are spared.
    const ScalingEnvironment env = ChooseScaling(option, option ? std::nullopt : readScreen());
    qputenv(env.variable.constData(), env.value);
    if (env.variable == "QT_SCALE_FACTOR") {
        qCInfo(lcGui).noquote() << "Setting the UI scaling factor to" << QString::fromLatin1(env.value);
    }
}

// Has an effect on Windows only. Qt reads the variable while the application object is
// constructed, and a value the user has already set is left alone.
void ConfigurePlatform()
{
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
    }
#endif
}

// Needs the constructed application, since pixmaps and fonts depend on it. The results of LoadFont
// are not used, so a font that does not load does not stop the start.
void ApplyApplicationLook(QApplication& app)
{
    app.setWindowIcon(QIcon(GetSquarePixmap("icon-quillmere.png", 400)));
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
    QApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus);
    // No font file is built in: the families come from the system's fontconfig.
    LoadFont("Lato-Regular.ttf");
    LoadFont("UbuntuMono-Regular.ttf");
    LoadFont("UbuntuMono-Bold.ttf");
    // The application takes ownership of the style object.
    QApplication::setStyle(new QCommonStyle);
    app.setStyleSheet(LoadStyleSheet("style"));
    // The hardware-test library's pictures live in a static library of their own.
    zkq::vormish::TestIcons::registerResources();
}

// True only when the resource exists and Qt could register at least the font file;
// addApplicationFont reports failure as -1.
bool LoadFont(const QString& fileName)
{
    const QString path = ":/Fonts/" + fileName;
    if (!QFile::exists(path)) {
        return false;
    }
    return QFontDatabase::addApplicationFont(path) != -1;
}

// Takes the bare name: "style" reads :/style.qss. If the resource can't be opened the result is an
// empty string, which as a style sheet means no rules.
QString LoadStyleSheet(const QString& name)
{
    QFile file(":/" + name + ".qss");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Going through QIcon renders an SVG at the requested size. A raster image is not enlarged, so the
// pixmap can be smaller than asked for.
QPixmap GetPixmap(const QString& name, const QSize& size)
{
    return QIcon(":Images/" + name).pixmap(size, QIcon::Normal, QIcon::Off);
}

QPixmap GetSquarePixmap(const QString& name, int extent)
{
    return GetPixmap(name, QSize(extent, extent));
}

// Under WinPE this is the primary screen's size, elsewhere the size of the largest top-level
// window. Without a screen or window it is (-1, -1), so callers must expect an invalid size.
QSize GetScreenSize()
{
    if (Common::Utils::System::IsWinPE()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() : QSize(-1, -1);
    }
    QSize largest(-1, -1);
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window) {
            continue;
        }
        const QSize size = window->geometry().size();
        // Both sides must be larger to replace the candidate: after 1000x500, a window of 800x900
        // is passed over.
        if (size.width() > largest.width() && size.height() > largest.height()) {
            largest = size;
        }
    }
    return largest;
}

// Qt does not evaluate property selectors again when a dynamic property changes, hence the
// repolish; a plain setProperty on a widget already shown would leave the old look.
void SetStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    if (!widget) {
        return;
    }
    widget->setProperty(name, value);
    Repolish(widget);
}

// A null widget and a property that was never set both give an invalid QVariant.
QVariant GetStyleProperty(QWidget* widget, const char* name)
{
    return widget ? widget->property(name) : QVariant();
}

void Repolish(QWidget* widget)
{
    if (!widget) {
        return;
    }
    // unpolish drops what the style applied earlier, so that polish matches the style sheet rules
    // afresh.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Empties the layout recursively and disposes of the widgets in it; the layout itself stays and
// can be filled again.
void ClearLayout(QLayout* layout)
{
    if (!layout) {
        return;
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A nested layout is its own layout item, so item and child are the same object. Deleting
        // the child is enough, and the continue keeps it from being deleted twice.
        if (QLayout* child = item->layout()) {
            ClearLayout(child);
            delete child;
            continue;
        }
        // Deleting an item does not delete its widget. deleteLater waits for the event loop, so a
        // layout can be cleared from a slot of one of its own widgets.
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
}

// A box without text gets the "noText" property so that the style sheet can tell it apart. Like
// the other controls made here, it takes focus by the Tab key and not by a click.
QCheckBox* CreateCheckBox(const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setFocusPolicy(Qt::TabFocus);
    if (text.isEmpty()) {
        SetStyleProperty(box, "noText", true);
    }
    SetToolTipWhenGiven(box, toolTip);
    return box;
}

QComboBox* CreateComboBox(const QString& placeholderText, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    // Qt shows the placeholder while no entry is current, that is at index -1.
    if (!placeholderText.isEmpty()) {
        box->setPlaceholderText(placeholderText);
    }
    box->setFocusPolicy(Qt::TabFocus);
    return box;
}

QLabel* CreateHeader(const QString& text, QWidget* parent, Qt::WindowFlags flags)
{
    auto* label = new QLabel(text, parent, flags);
    // The object name is a style sheet selector, not a unique key: every label made here carries
    // the same one.
    label->setObjectName("Header");
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QLabel* CreateSubHeader(const QString& text, bool separator, QWidget* parent, Qt::WindowFlags flags)
{
    auto* label = new QLabel(text, parent, flags);
    label->setObjectName("SubHeader");
    label->setFocusPolicy(Qt::NoFocus);
    if (separator) {
        // No repolish is needed, as the new label has not been shown yet.
        label->setProperty("separator", true);
    }
    return label;
}

QLabel* CreateParagraphHeader(const QString& text, QWidget* parent, Qt::WindowFlags flags)
{
    auto* label = new QLabel(text, parent, flags);
    label->setObjectName("ParagraphHeader");
    return label;
}

// The line has no parent; the caller must put it in a layout or otherwise own it.
QFrame* CreateHorizontalLine(int minimumWidth, int maximumWidth)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFocusPolicy(Qt::NoFocus);
    SetLineLimits(line, minimumWidth, maximumWidth, true);
    return line;
}

QFrame* CreateVerticalLine(int minimumHeight, int maximumHeight)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFocusPolicy(Qt::NoFocus);
    SetLineLimits(line, minimumHeight, maximumHeight, false);
    return line;
}

// The area takes ownership of the widget, but has no parent itself until the caller places it.
ScrollArea* CreateScrollArea(QWidget* widget, bool widgetResizable)
{
    auto* area = new ScrollArea(nullptr);
    area->setContentsMargins(0, 0, 0, 0);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(widget);
    area->setWidgetResizable(widgetResizable);
    return area;
}

QHBoxLayout* CreateHBoxLayout(QWidget* parent)
{
    return MakeHBox(parent, 0);
}

// Differs from CreateHBoxLayout only in the left margin, which sets a row in below the one it
// belongs to.
QHBoxLayout* CreateIndentedHBoxLayout(QWidget* parent)
{
    return MakeHBox(parent, IndentedRowMargin);
}

QVBoxLayout* CreateVBoxLayout(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(LayoutSpacing);
    return layout;
}

QPushButton* CreatePushButton(const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFocusPolicy(Qt::TabFocus);
    SetToolTipWhenGiven(button, toolTip);
    return button;
}

// The object name is all that sets this apart from CreatePushButton, so the difference in look
// rests on the style sheet.
QPushButton* CreateSecondaryButton(const QString& text, const QString& toolTip, QWidget* parent)
{
    QPushButton* button = CreatePushButton(text, toolTip, parent);
    button->setObjectName("Secondary");
    return button;
}

QRadioButton* CreateRadioButton(const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* button = new QRadioButton(text, parent);
    button->setFocusPolicy(Qt::TabFocus);
    SetToolTipWhenGiven(button, toolTip);
    return button;
}

QToolButton* CreateToolButton(const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setFocusPolicy(Qt::TabFocus);
    SetToolTipWhenGiven(button, toolTip);
    return button;
}

// QSlider is vertical by default; a caller who wants it horizontal sets the orientation.
QSlider* CreateSlider(QWidget* parent)
{
    auto* slider = new QSlider(parent);
    slider->setFocusPolicy(Qt::TabFocus);
    return slider;
}

} // namespace Gui::Utils
