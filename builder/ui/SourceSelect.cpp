#include "builder/ui/SourceSelect.h"

#include "builder/image/AdkSource.h"
#include "builder/image/WinReSource.h"
#include "builder/ui/CardButton.h"
#include "builder/ui/FileSelect.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const QString PresentIcon = QStringLiteral(":/Images/Icon/present.svg");
const QString MissingIcon = QStringLiteral(":/Images/Icon/missing.svg");
const QString DownloadIcon = QStringLiteral(":/Images/Icon/download.svg");

void SetCardIcon(CardButton* card, const QString& path)
{
    card->setIcon(QIcon(QPixmap(path)));
}

} // namespace

SourceSelect::SourceSelect(QWidget* parent)
    : IScreen(parent)
    , m_group(new QButtonGroup(this))
{
    setTitle(tr("Select the Windows toolkit"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new QLabel(tr("Select the toolkit with which to create the bootable image:")));
    m_winReCard = new CardButton(tr("Windows Recovery Environment (WinRE)"), QString(), QString());
    m_adkCard = new CardButton(tr("Windows Assessment and Deployment Kit (ADK)"), QString(), QString());
    m_wimCard = new CardButton(tr("Windows Image File (WIM)"),
                               tr("Create new bootable media based off of an existing Windows image."), PresentIcon);
    m_group->addButton(m_winReCard, int(SourceType::RecoveryEnvironment));
    m_group->addButton(m_adkCard, int(SourceType::Adk));
    m_group->addButton(m_wimCard, int(SourceType::WimFile));
    layout->addWidget(m_winReCard);
    layout->addWidget(m_adkCard);
    layout->addWidget(m_wimCard);
    layout->addSpacing(12);

    m_wimFrame = new QFrame;
    auto* wimLayout = new QVBoxLayout(m_wimFrame);
    wimLayout->setContentsMargins(0, 0, 0, 0);
    wimLayout->setSpacing(10);
    m_fileLabel = new QLabel(tr("Select the image's source file:"));
    m_fileSelect = new FileSelect(tr("Select File"), QString());
    wimLayout->addWidget(m_fileLabel);
    wimLayout->addWidget(m_fileSelect);
    QSizePolicy policy = m_wimFrame->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_wimFrame->setSizePolicy(policy);
    m_wimFrame->hide();
    layout->addWidget(m_wimFrame);
    layout->addStretch();

    setContentLayout(layout);
    setButtonsVisible(Back | Next);
    connect(m_fileSelect, &FileSelect::browse, this, &SourceSelect::onBrowse);
    connect(m_group, &QButtonGroup::idToggled, this, &SourceSelect::onSelected);
}

CardButton* SourceSelect::card(SourceType source) const
{
    return qobject_cast<CardButton*>(m_group->button(int(source)));
}

bool SourceSelect::allows(SourceType source) const
{
    return m_allowedSources.isEmpty() || m_allowedSources.contains(source);
}

bool SourceSelect::enter(Options& options)
{
    m_allowedSources.clear();
    const QList<ToolInfo> products = options.ProductPackage.products(options.Architecture);
    if (!products.isEmpty()) {
        const int index
            = options.ProductIndex < 0 || options.ProductIndex >= products.size() ? 0 : options.ProductIndex;
        m_allowedSources = products[index].AllowedSources;
    }

    if (!allows(SourceType::RecoveryEnvironment)) {
        m_winReCard->hide();
    } else {
        m_winReCard->show();
        m_winReCard->setEnabled(true);
        const WinReSource winRe;
        if (winRe.isAvailable()) {
            SetCardIcon(m_winReCard, PresentIcon);
            m_winReCard->setText(tr("Windows Recovery Environment is available to create bootable media."));
        } else {
            SetCardIcon(m_winReCard, MissingIcon);
            m_winReCard->setText(tr("This toolkit is not available."));
            m_winReCard->setEnabled(false);
        }
    }

    if (!allows(SourceType::Adk)) {
        m_adkCard->hide();
    } else {
        m_adkCard->show();
        m_adkCard->setEnabled(true);
        if (AdkSource().isAvailable()) {
            SetCardIcon(m_adkCard, PresentIcon);
            m_adkCard->setText(tr("The WinPE Add-on is installed and available to create bootable media."));
        } else {
            SetCardIcon(m_adkCard, DownloadIcon);
            m_adkCard->setText(tr("Install the WinPE Add-on to create bootable media."));
        }
    }

    m_wimCard->setVisible(allows(SourceType::WimFile));

    const SourceType recorded = options.SourceType;
    if ((recorded == SourceType::Adk || recorded == SourceType::WimFile || recorded == SourceType::RecoveryEnvironment)
        && allows(recorded))
        card(recorded)->setChecked(true);
    if (m_selected == SourceType::None || !allows(m_selected)) {
        if (allows(SourceType::RecoveryEnvironment) && m_winReCard->isEnabled())
            m_winReCard->setChecked(true);
        else if (allows(SourceType::Adk) && m_adkCard->isEnabled())
            m_adkCard->setChecked(true);
        else if (allows(SourceType::WimFile))
            m_wimCard->setChecked(true);
        else
            setButtonsEnabled(Next, false);
    }
    return options.Mode != BuildMode::Simple;
}

void SourceSelect::onSelected(int id, bool checked)
{
    if (!checked)
        return;
    m_selected = SourceType(id);
    setButtonsEnabled(Next, true);
    if (m_selected == SourceType::WimFile) {
        m_wimFrame->show();
        if (m_fileSelect->path().isEmpty())
            setButtonsEnabled(Next, false);
    } else {
        m_wimFrame->hide();
    }
}

void SourceSelect::onBrowse()
{
    const QString file
        = QFileDialog::getOpenFileName(this, tr("Select the image filename"), QString(), tr("WIM files (*.wim)"),
                                       nullptr, QFileDialog::DontUseNativeDialog);
    if (file.isEmpty())
        return;
    m_fileSelect->setPath(file);
    setButtonsEnabled(Next, true);
}

void SourceSelect::leave(Options& options)
{
    options.SourceType = m_selected;
    if (m_selected == SourceType::WimFile)
        options.SourceLocation = m_fileSelect->path();
    if (m_selected == SourceType::RecoveryEnvironment)
        options.IncludeSystemDrivers = true;
}

bool SourceSelect::isRevisitable(const Options& options) const
{
    return options.Mode != BuildMode::Simple;
}
