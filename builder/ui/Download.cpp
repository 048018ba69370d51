#include "builder/ui/Download.h"

#include "builder/image/AdkSource.h"
#include "builder/ui/LinkLabel.h"
#include "builder/ui/Status.h"
#include "builder/ui/WebLinks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QSvgWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int PollInterval = 2000;
const QString RefreshIcon = QStringLiteral(":/Images/Icon/refresh.svg");

QLayout* StepRow(const QString& icon, const QString& heading, const QString& text)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(32);
    auto* image = new QSvgWidget(icon);
    image->setFixedSize(64, 64);
    row->addWidget(image);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = new QLabel(heading);
    title->setObjectName(QStringLiteral("Heading"));
    auto* body = new LinkLabel(text);
    body->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(body);
    row->addLayout(column, 1);
    return row;
}

QLayout* SeparatorRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(96);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    return row;
}

QString Link(const QString& url, const QString& text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text);
}

} // namespace

Download::Download(QWidget* parent)
    : IScreen(parent)
    , m_timer(new QTimer(this))
{
    setTitle(tr("Install the WinPE Add-on"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(26);
    auto* intro = new QLabel(tr("Follow the instructions provided below. Once the Windows tools required to create a "
                                "bootable image have been detected, the process can proceed."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addLayout(StepRow(QStringLiteral(":/Images/Icon/component-download.svg"),
                              tr("Step 1: Download the WinPE Add-on"),
                              tr("Download the %1 or one of your choice from the %2.")
                                  .arg(Link(WebLinks::adkInstall(), tr("recommended version of the WinPE Add-on")),
                                       Link(WebLinks::adkOtherDownloads(), tr("Microsoft website")))));
    layout->addLayout(SeparatorRow());
    layout->addLayout(StepRow(QStringLiteral(":/Images/Icon/component-install.svg"),
                              tr("Step 2: Install the WinPE Add-on"),
                              tr("Run the downloaded adkwinpesetup.exe and begin the installation.")));
    layout->addLayout(SeparatorRow());
    layout->addLayout(
        StepRow(QStringLiteral(":/Images/Icon/window.svg"), tr("Step 3: Return to this window"),
                tr("Once the WinPE Add-on is installed, return to this window to continue on to the next step.")));
    layout->addStretch();
    setContentLayout(layout);

    m_status = new Status(tr("Detecting..."), RefreshIcon);
    insertFooterWidget(m_status);
    setButtonsVisible(Back | Next);
    setButtonsEnabled(Next, false);

    m_timer->setInterval(PollInterval);
    connect(m_timer, &QTimer::timeout, this, &Download::poll);
}

bool Download::wanted(const Options& options)
{
    return options.SourceType == SourceType::Adk && !AdkSource().isAvailable();
}

bool Download::enter(Options& options)
{
    return wanted(options);
}

void Download::leave(Options&) {}

bool Download::isRevisitable(const Options& options) const
{
    return wanted(options);
}

void Download::poll()
{
    if (AdkSource().isAvailable()) {
        m_timer->stop();
        setButtonsEnabled(Next, true);
        m_status->setIcon(QStringLiteral(":/Images/Icon/present.svg"));
        m_status->setText(tr("The WinPE Add-on has been successfully installed"));
    } else {
        m_status->setText(tr("Waiting for the WinPE Add-on to be installed"));
    }
}

void Download::showEvent(QShowEvent* event)
{
    IScreen::showEvent(event);
    if (!m_timer->isActive()) {
        m_timer->start();
        m_status->setIcon(RefreshIcon);
    }
}

void Download::hideEvent(QHideEvent* event)
{
    IScreen::hideEvent(event);
    if (!event->spontaneous() && m_timer->isActive())
        m_timer->stop();
}
