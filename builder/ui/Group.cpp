#include "builder/ui/Group.h"

#include <QFormLayout>

Group::Group(QWidget* parent)
    : QFrame(parent)
    , m_formLayout(new QFormLayout(this))
{
    setContentsMargins(0, 0, 0, 0);
    m_formLayout->setContentsMargins(0, 0, 0, 0);
    m_formLayout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_formLayout->setLabelAlignment(Qt::AlignVCenter);
    m_formLayout->setVerticalSpacing(8);
    m_formLayout->setHorizontalSpacing(16);
}
