#pragma once

#include "startup/utils/System.h"

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The start-up program's private run folders (<temp>/TovStartup-XXXXXX) as tests see them.
namespace StartupRunFolder {

// Where a task's file of that name lies, with the folder's random part written XXXXXX.
inline QString Path(const QString& temp, const QString& name)
{
    return QDir(temp).filePath(QLatin1String(Utils::System::RunFolderPrefix) + QStringLiteral("-XXXXXX/") + name);
}

// text with every run folder's random part written XXXXXX, to compare with Path.
inline QString Masked(QString text)
{
    static const QRegularExpression random(QLatin1String(Utils::System::RunFolderPrefix)
                                           + QStringLiteral("-[A-Za-z0-9]{6}"));
    return text.replace(random, QLatin1String(Utils::System::RunFolderPrefix) + QStringLiteral("-XXXXXX"));
}

inline QStringList Masked(QStringList texts)
{
    for (QString& text : texts)
        text = Masked(text);
    return texts;
}

// The run folders left in temp: none once a task is done.
inline QStringList LeftIn(const QString& temp)
{
    return QDir(temp).entryList({ QLatin1String(Utils::System::RunFolderPrefix) + QStringLiteral("-*") },
                                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace StartupRunFolder
