#include "Gui/Widgets/ImageList.h"

#include "common/Utils/String.h"
#include "eraser/Controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace Gui::ImageList {

namespace {

constexpr int kToolTipLength = 260;

} // namespace

void Fill(QComboBox* list, const Images& images, bool withEdition)
{
    for (const tov::imaging::ImageInfo& image : images) {
        const QString file = QString::fromStdString(image.imageFile);
        const QString description = QString::fromStdString(image.description);
        list->addItem(file, withEdition ? QVariant(QString::fromStdString(image.editionId)) : QVariant());
        const QString tip
            = description.isEmpty() ? file : Common::Utils::String::QTruncate(description, kToolTipLength, true);
        list->setItemData(list->count() - 1, tip, Qt::ToolTipRole);
    }
    // The first entry added would be chosen by itself; the operator chooses.
    list->setCurrentIndex(-1);
}

int IndexOf(const QComboBox* list, const QString& name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void UpdateCitizenship(const QComboBox* list, const QCheckBox* installDpk, QCheckBox* citizenship)
{
    const int index = list->currentIndex();
    const QString edition = index < 0 ? QString() : list->itemData(index).toString();
    if (edition.isEmpty()) {
        // A disabled box keeps its tick; only an enabled, ticked box is ever stored.
        citizenship->setEnabled(installDpk->isChecked());
        return;
    }
    const bool applies = installDpk->isChecked() && edition.endsWith(QLatin1Char('P'), Qt::CaseInsensitive);
    citizenship->setEnabled(applies);
    if (!applies) {
        citizenship->setChecked(false);
    }
}

Watcher* Scan(QObject* owner, const Controller* controller, const std::string& path, const std::string& user,
              const std::string& password, std::function<void(Images)> deliver)
{
    auto* watcher = new Watcher(owner);
    QObject::connect(watcher, &Watcher::finished, owner, [watcher, deliver = std::move(deliver)] {
        Images images = watcher->future().resultCount() > 0 ? watcher->future().result() : Images {};
        watcher->deleteLater();
        deliver(std::move(images));
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [controller, path, user, password] {
        return controller ? controller->GetListOfAvailableImages(path, user, password) : Images {};
    }));
    return watcher;
}

} // namespace Gui::ImageList
