#include "TestMachine.h"

#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject Defaults()
{
    return QJsonObject {
        { "name", "test" }, { "winpe", false },         { "firmware", "uefi" },
        { "s3", true },     { "allow", QJsonArray {} }, { "withheldPrivileges", QJsonArray {} },
    };
}

} // namespace

TestMachine::TestMachine(const QJsonObject& description)
{
    m_hadPrevious = qEnvironmentVariableIsSet(winapi::Machine::EnvironmentVariable);
    m_previous = qgetenv(winapi::Machine::EnvironmentVariable);
    for (const char* sub : { "drives/C", "registry", "tools", "wmi", "efivars", "state" })
        QDir().mkpath(Path(QString::fromLatin1(sub)));
    qputenv(winapi::Machine::EnvironmentVariable, m_dir.path().toLocal8Bit());
    SetDescription(description);
}

TestMachine::~TestMachine()
{
    if (m_hadPrevious)
        qputenv(winapi::Machine::EnvironmentVariable, m_previous);
    else
        qunsetenv(winapi::Machine::EnvironmentVariable);
    winapi::Machine::Reload();
}

QString TestMachine::Path(const QString& relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

void TestMachine::SetDescription(const QJsonObject& description)
{
    QJsonObject merged = Defaults();
    for (auto it = description.begin(); it != description.end(); ++it)
        merged.insert(it.key(), it.value());
    WriteFile(QString::fromLatin1(winapi::Machine::DescriptionFile), QJsonDocument(merged).toJson());
    winapi::Machine::Reload();
}

bool TestMachine::WriteFile(const QString& relative, const QByteArray& content) const
{
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

QByteArray TestMachine::ReadFile(const QString& relative) const
{
    QFile file(Path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString TestMachine::AddTool(const QString& name, const QString& body) const
{
    const QString relative = QStringLiteral("tools/") + name;
    WriteFile(relative, (QStringLiteral("#!/bin/sh\n") + body + QLatin1Char('\n')).toUtf8());
    QFile::setPermissions(Path(relative),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    return Path(relative);
}

bool TestMachine::AddFirmwareVariable(const QString& name, const QString& guid, const QByteArray& value) const
{
    QString bareGuid = guid.toLower();
    bareGuid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    // Attributes: non-volatile, boot-service and run-time access.
    return WriteFile(QStringLiteral("efivars/%1-%2").arg(name, bareGuid), QByteArray("\x07\x00\x00\x00", 4) + value);
}

QStringList TestMachine::Events() const
{
    return winapi::Machine::Current()->Events();
}
