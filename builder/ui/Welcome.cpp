#include "builder/ui/Welcome.h"

#include "builder/ui/CardButton.h"

#include <QButtonGroup>
#include <QLabel>
#include <QVBoxLayout>

Welcome::Welcome(QWidget* parent)
    : IScreen(parent)
    , m_group(new QButtonGroup(this))
{
    setTitle(tr("Configure a bootable Windows image"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new QLabel(tr("Choose the appropriate image creation method for this build:")));
    auto* simple = new CardButton(
        tr("Simple"),
        tr("<b>Recommended:</b> Build a bootable image that is default configured for use on most machines."),
        QString());
    auto* advanced = new CardButton(
        tr("Advanced"),
        tr("Build a customized bootable image with configurations tailored to a specific machine or use case."),
        QString());
    m_group->addButton(simple, int(BuildMode::Simple));
    m_group->addButton(advanced, int(BuildMode::Advanced));
    layout->addWidget(simple);
    layout->addWidget(advanced);
    layout->addStretch();
    setContentLayout(layout);
    setButtonsVisible(Next);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            m_mode = BuildMode(id);
    });
    simple->setChecked(true);
}

bool Welcome::enter(Options& options)
{
    return options.Mode == BuildMode::Undetermined;
}

void Welcome::leave(Options& options)
{
    options.Mode = m_mode;
}
