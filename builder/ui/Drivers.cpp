#include "builder/ui/Drivers.h"

#include "builder/ui/Button.h"
#include "builder/ui/FileList.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Drivers::Drivers(QWidget* parent)
    : IScreen(parent)
    , m_fileList(new FileList)
    , m_systemDrivers(new QCheckBox(tr("Automatically include system drivers")))
    , m_selectFiles(new ::Button(tr("Select files")))
    , m_selectFolder(new ::Button(tr("Select folder")))
{
    setTitle(tr("Add drivers"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    auto* description = new QLabel(
        tr("A base set of drivers are included by default. You can customize the image to include additional drivers "
           "to support additional hardware components, as necessary.<br><br><b><font color='#0D1BB5'>Note:</font></b> "
           "This is an optional step."));
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(20);
    buttons->addWidget(m_selectFiles);
    buttons->addWidget(m_selectFolder);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addSpacing(20);
    layout->addWidget(m_fileList);
    layout->addStretch();
    setContentLayout(layout);

    m_systemDrivers->setToolTip(
        tr("Automatically include any networking and storage drivers from the currently running system."));
    insertFooterWidget(m_systemDrivers);
    setButtonsVisible(Back | Next);
    connect(m_selectFiles, &QPushButton::clicked, this, &Drivers::onSelectFiles);
    connect(m_selectFolder, &QPushButton::clicked, this, &Drivers::onSelectFolder);
}

void Drivers::onSelectFiles()
{
    m_fileList->addFiles(QFileDialog::getOpenFileNames(this, tr("Select system drivers"), QString(),
                                                       tr("System drivers (*.inf *.cab)"), nullptr,
                                                       QFileDialog::DontUseNativeDialog));
}

void Drivers::onSelectFolder()
{
    m_fileList->addDirectory(QFileDialog::getExistingDirectory(
        this, tr("Select folder"), QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog));
}

bool Drivers::enter(Options& options)
{
    m_systemDrivers->setChecked(options.IncludeSystemDrivers);
    m_fileList->clear();
    // A folder chosen before comes back as a plain entry: the record keeps only paths.
    m_fileList->addFiles(options.Drivers);
    return options.Mode != BuildMode::Simple;
}

void Drivers::leave(Options& options)
{
    options.Drivers = m_fileList->items();
    options.IncludeSystemDrivers = m_systemDrivers->isChecked();
}

bool Drivers::isRevisitable(const Options& options) const
{
    return options.Mode != BuildMode::Simple;
}
