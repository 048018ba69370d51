#pragma once

#include "builder/package/ConfigItem.h"
#include "builder/package/Package.h"

#include "support/ProductPackages.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTimer>

#include <ostream>

// Answers each file dialog that a page opens in its own loop: the next answer of the list
// is typed into its name field and accepted, an empty answer cancels. The dialogs' titles
// and filters are kept.
class FileDialogAnswers {
public:
    explicit FileDialogAnswers(QList<QStringList> answers)
        : m_answers(std::move(answers))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            titles.append(dialog->windowTitle());
            filters.append(dialog->nameFilters().join(QStringLiteral(";;")));
            const QStringList answer = m_answers.isEmpty() ? QStringList() : m_answers.takeFirst();
            if (answer.isEmpty()) {
                dialog->reject();
                return;
            }
            if (dialog->fileMode() == QFileDialog::Directory) {
                dialog->setDirectory(answer.first());
            } else if (answer.size() == 1) {
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(answer.first());
            } else {
                dialog->setDirectory(QFileInfo(answer.first()).path());
                QStringList names;
                for (const QString& path : answer)
                    names.append(QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"'));
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names.join(QLatin1Char(' ')));
            }
            // The dialog's own accept, as its Open or Save button runs it.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        m_timer.start();
    }

    QStringList titles;
    QStringList filters;

private:
    QList<QStringList> m_answers;
    QTimer m_timer;
};

// The items of a manifest's "configuration" array.
inline QList<ConfigItem> ItemsOf(const QByteArray& json)
{
    QList<ConfigItem> items;
    ConfigItem::parseItems(QJsonDocument::fromJson(json).array(), items);
    return items;
}

// A package of one amd64 product with the manifest members given and the files beside it.
inline Package OneProduct(const QByteArray& members, const std::vector<std::pair<QByteArray, QByteArray>>& files = {})
{
    std::vector<std::pair<QByteArray, QByteArray>> entries { { "p/manifest.json",
                                                               ManifestJson("P", "amd64", members) } };
    for (const auto& file : files)
        entries.push_back({ "p/" + file.first, file.second });
    return Package::fromBytes(ZipOf(entries));
}

// Texts as text in the tests' failure lines.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
