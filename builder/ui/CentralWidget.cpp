/*
 * Walks a fixed row of pages over one options record. The pages come from the first constructor or
 * from the caller, and build() stacks them, adds them to the header and connects their signals.
 * Going forward calls leave on the current page and then enter on the following ones, passing over
 * those whose enter returns false. Going back asks isRevisitable instead and calls no leave. A
 * jump from the summary sets m_returnToSummary, which makes the next step lead back there, unless
 * a changed source calls for the download page.
 */
#include "builder/ui/CentralWidget.h"

#include "builder/DebugLog.h"
#include "builder/ui/ArchitectureSelect.h"
#include "builder/ui/Banner.h"
#include "builder/ui/Configuration.h"
#include "builder/ui/Download.h"
#include "builder/ui/Drivers.h"
#include "builder/ui/Header.h"
#include "builder/ui/IScreen.h"
#include "builder/ui/ModalDialog.h"
#include "builder/ui/OutputSelect.h"
#include "builder/ui/PreferencesImport.h"
#include "builder/ui/ProductSelect.h"
#include "builder/ui/SourceSelect.h"
#include "builder/ui/Summary.h"
#include "builder/ui/UsbSelect.h"
#include "builder/ui/Welcome.h"
#include "builder/ui/WifiProfile.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The titles are only marked for translation in this constant table; build() translates them at
// run time.
struct StepOfPage {
    int step;
    const char* title;
};

// The step of each position and the title of the first page of each step.
constexpr StepOfPage Steps[CentralWidget::PageCount] = {
    { 0, QT_TRANSLATE_NOOP("CentralWidget", "Method") },
    { 1, QT_TRANSLATE_NOOP("CentralWidget", "Toolkit") },
    { 1, nullptr },
    { 1, nullptr },
    { 2, QT_TRANSLATE_NOOP("CentralWidget", "Product") },
    { 3, QT_TRANSLATE_NOOP("CentralWidget", "Custom") },
    { 3, nullptr },
    { 3, nullptr },
    { 3, nullptr },
    { 4, QT_TRANSLATE_NOOP("CentralWidget", "Media") },
    { 4, nullptr },
    { 5, QT_TRANSLATE_NOOP("CentralWidget", "Summary") },
};

} // namespace

CentralWidget::CentralWidget(const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
{
    // Created in walk order; the table's order is not the order of the pages' Parts.
    QList<IScreen*> pages(PageCount, nullptr);
    pages[WelcomePage] = new Welcome;
    pages[SourceSelectPage] = new SourceSelect;
    pages[ArchitectureSelectPage] = new ArchitectureSelect;
    pages[DownloadPage] = new Download;
    pages[ProductSelectPage] = new ProductSelect;
    pages[ConfigurationPage] = new Configuration;
    pages[PreferencesImportPage] = new PreferencesImport;
    pages[DriversPage] = new Drivers;
    pages[WifiProfilePage] = new WifiProfile;
    pages[OutputSelectPage] = new OutputSelect;
    pages[UsbSelectPage] = new UsbSelect;
    pages[SummaryPage] = new Summary(this);
    build(pages);
}

CentralWidget::CentralWidget(const Options& options, const QList<IScreen*>& pages, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
{
    build(pages);
}

void CentralWidget::build(const QList<IScreen*>& pages)
{
    Q_ASSERT(pages.size() == PageCount);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QString product = QCoreApplication::applicationName();
    product.remove(QStringLiteral("Corvane "), Qt::CaseInsensitive);
    layout->addWidget(new Banner(QStringLiteral(":/Images/logo-corvane.svg"),
                                 product + QStringLiteral(" | Version ") + QCoreApplication::applicationVersion()));

    m_header = new Header;
    auto* headerContainer = new QWidget;
    headerContainer->setObjectName(QStringLiteral("HeaderContainer"));
    auto* headerRow = new QHBoxLayout(headerContainer);
    headerRow->setContentsMargins(40, 32, 40, 0);
    headerRow->addWidget(m_header);
    layout->addWidget(headerContainer);

    m_stack = new QStackedWidget;
    m_stack->setContentsMargins(0, 0, 0, 0);
    for (int position = 0; position < PageCount; ++position) {
        IScreen* page = pages[position];
        const StepOfPage& step = Steps[position];
        addScreen(page, step.step, step.title ? QCoreApplication::translate("CentralWidget", step.title) : QString());
        // These pages ask before they let the wizard go on.
        if (position == PreferencesImportPage || position == OutputSelectPage || position == UsbSelectPage) {
            // Looked up by name because a page handed to the second constructor need not have this
            // signal; such a page keeps the plain next connection from addScreen().
            if (page->metaObject()->indexOfSignal("nextConfirmed()") >= 0) {
                // Without this, next would move the wizard on before the page has confirmed, and
                // the confirmation would move it once more.
                disconnect(page, &IScreen::next, this, &CentralWidget::onNext);
                connect(page, SIGNAL(nextConfirmed()), this, SLOT(onNext()));
            }
        }
    }
    if (auto* summary = qobject_cast<Summary*>(pages[SummaryPage]))
        connect(summary, &Summary::toggleProgressCompleted, m_header, &Header::toggleProgressCompleted);

    m_summaryPosition = int(m_screens.size()) - 1;
    m_current = 0;
    m_stack->setCurrentWidget(m_screens.first());
    m_header->setCurrent(m_screens.first()->title(), 0, false);
    layout->addWidget(m_stack, 1);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    // The application context lets the shortcut work from the program's other windows too.
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, &CentralWidget::toggleDebugLogging);
}

void CentralWidget::addScreen(IScreen* page, int step, const QString& stepTitle)
{
    const int pageIndex = int(m_screens.size());
    m_stack->addWidget(page);
    m_screens.append(page);
    connect(page, &IScreen::next, this, &CentralWidget::onNext);
    connect(page, &IScreen::previous, this, &CentralWidget::onPrevious);
    m_header->addStep(stepTitle, pageIndex, step);
}

void CentralWidget::showCurrent(bool jumped)
{
    m_stack->setCurrentWidget(m_screens[m_current]);
    updateHeader(jumped);
}

void CentralWidget::onNext()
{
    if (m_current > m_summaryPosition)
        return;
    // On the summary itself this still calls leave, but the walk below has nowhere to go and the
    // page stays.
    m_screens[m_current]->leave(m_options);
    if (m_returnToSummary) {
        m_returnToSummary = false;
        // The && keeps the download page from being entered after a jump to another page. If it
        // wants to be shown, the walk below runs from position 1 past the architecture page to
        // position 3, entering the download page a second time, and then goes on page by page, as
        // the flag is already cleared.
        const bool downloadWanted = m_current == SourceSelectPage && m_screens[DownloadPage]->enter(m_options);
        if (!downloadWanted) {
            m_current = m_summaryPosition;
            m_screens[m_current]->enter(m_options);
            showCurrent(false);
            return;
        }
    }
    // Ends at the summary at the latest, whatever its enter returns.
    while (m_current < m_summaryPosition) {
        ++m_current;
        if (m_screens[m_current]->enter(m_options))
            break;
        // A page that is passed over is left all the same, so that it can write to the options:
        // this is how the architecture gets set.
        m_screens[m_current]->leave(m_options);
    }
    showCurrent(false);
}

void CentralWidget::onPrevious()
{
    if (m_current == 0)
        return;
    // Back after a jump returns to the summary without calling leave, so the page does not write
    // its edits to the options.
    if (m_returnToSummary) {
        m_returnToSummary = false;
        m_current = m_summaryPosition;
        m_screens[m_current]->enter(m_options);
        showCurrent(false);
        return;
    }
    // Ends at position 0 at the latest, even if that page is not revisitable.
    while (m_current > 0) {
        --m_current;
        if (m_screens[m_current]->isRevisitable(m_options))
            break;
    }
    m_screens[m_current]->enter(m_options);
    showCurrent(false);
}

void CentralWidget::jumpToScreen(IScreen* page)
{
    if (m_current != m_summaryPosition)
        return;
    // Position 0 is left out, so the welcome page is no target; for it, the summary or an unknown
    // page nothing happens.
    for (int position = m_summaryPosition - 1; position >= 1; --position) {
        if (m_screens[position] != page)
            continue;
        m_current = position;
        page->enter(m_options);
        showCurrent(true);
        // Next from the output page walks on through the USB page.
        m_returnToSummary = position != OutputSelectPage;
        return;
    }
}

void CentralWidget::updateHeader(bool jumped)
{
    m_header->setCurrent(m_screens[m_current]->title(), m_current, jumped);
}

void CentralWidget::toggleDebugLogging()
{
    m_debugLogging = !m_debugLogging;
    // The message handler belongs to the whole process, so this switches the output of all its Qt
    // logging.
    qInstallMessageHandler(m_debugLogging ? debugMessageHandler : quietMessageHandler);
    ModalDialog::showMessage(this, ModalDialog::Info, tr("Debug Messaging"),
                             m_debugLogging ? tr("Has been toggled ON") : tr("Has been toggled OFF"));
}
