#include "builder/ui/FileList.h"

#include "builder/ui/IconButton.h"
#include "builder/ui/ShownPathLength.h"
#include "builder/ui/TextElision.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QSvgWidget>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcBuilderFileList, "builder.filelist")

const QString FileIcon = QStringLiteral(":/Images/Icon/file.svg");
const QString FolderIcon = QStringLiteral(":/Images/Icon/folder.svg");

} // namespace

FileList::FileList(QWidget* parent)
    : QFrame(parent)
    , m_list(new QListWidget(this))
    , m_count(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_count, 0, Qt::AlignLeft);
    updateCount();
}

void FileList::addFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (items().contains(path))
            qCDebug(lcBuilderFileList) << "Avoided adding duplicate file to FileList:" << path;
        else
            addRow(path, false);
    }
    updateCount();
}

void FileList::addDirectory(const QString& path)
{
    if (path.isEmpty())
        return;
    if (items().contains(path)) {
        qCDebug(lcBuilderFileList) << "Avoided adding duplicate directory to FileList:" << path;
        return;
    }
    addRow(path, true);
    updateCount();
}

QStringList FileList::items() const
{
    QStringList paths;
    for (int row = 0; row < m_list->count(); ++row)
        paths.append(m_list->item(row)->data(Qt::UserRole).toString());
    return paths;
}

void FileList::clear()
{
    m_list->clear();
    updateCount();
}

void FileList::addRow(const QString& path, bool folder)
{
    auto* item = new QListWidgetItem(m_list);
    item->setData(Qt::UserRole, path);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 15, 15, 0);
    layout->setSpacing(10);
    auto* icon = new QSvgWidget(folder ? FolderIcon : FileIcon);
    icon->setObjectName(folder ? QStringLiteral("folder") : QStringLiteral("file"));
    icon->setMaximumSize(16, 16);
    layout->addWidget(icon);
    auto* label = new QLabel(elidePath(path, ShownPathLength));
    label->setToolTip(path);
    layout->addWidget(label);
    layout->addStretch();
    auto* remove = new IconButton(QStringLiteral(":/Images/Icon/close.svg"));
    remove->setFixedHeight(16);
    layout->addWidget(remove);
    item->setSizeHint(row->sizeHint());
    m_list->setItemWidget(item, row);
    connect(remove, &QPushButton::clicked, this, [this, item] {
        m_list->removeItemWidget(item);
        delete item;
        updateCount();
    });
}

void FileList::updateCount()
{
    m_count->setText(tr("%1 item(s) added").arg(m_list->count()));
}
