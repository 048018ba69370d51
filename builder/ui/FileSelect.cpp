#include "builder/ui/FileSelect.h"

#include "builder/ui/Button.h"
#include "builder/ui/IconButton.h"
#include "builder/ui/ShownPathLength.h"
#include "builder/ui/SvgImages.h"
#include "builder/ui/TextElision.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QIcon ClearIcon()
{
    const QString svg = readSvgResource(QStringLiteral(":/Images/Icon/close.svg"));
    const QString drawn = QStringLiteral("#d0cece");
    QIcon icon;
    icon.addPixmap(renderSvg(svg, { { drawn, QStringLiteral("#4c4c4c") } }), QIcon::Normal, QIcon::Off);
    icon.addPixmap(renderSvg(svg, { { drawn, QStringLiteral("#1420a3") } }), QIcon::Active, QIcon::Off);
    icon.addPixmap(renderSvg(svg, { { drawn, QStringLiteral("#0e1776") } }), QIcon::Selected, QIcon::Off);
    return icon;
}

} // namespace

FileSelect::FileSelect(const QString& buttonText, const QString& path, QWidget* parent)
    : QFrame(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    auto* browseButton = new Button(buttonText, this);
    connect(browseButton, &QPushButton::clicked, this, &FileSelect::browse);
    m_label = new QLabel(this);
    m_clear = new IconButton(ClearIcon());
    m_clear->setParent(this);
    m_clear->setToolTip(tr("Clear selection"));
    m_clear->setIconSize(QSize(14, 14));
    m_clear->hide();
    connect(m_clear, &QPushButton::clicked, this, [this] {
        showPath({});
        emit cleared();
    });
    m_layout->addWidget(browseButton);
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_clear);
    m_layout->addStretch();
    showPath(path);
}

void FileSelect::setPath(const QString& path)
{
    showPath(path);
}

void FileSelect::showPath(const QString& path)
{
    m_path = path;
    m_label->setText(elidePath(path, ShownPathLength));
    m_label->setToolTip(path);
    m_clear->setVisible(!path.isEmpty());
}
