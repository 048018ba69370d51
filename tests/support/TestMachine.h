#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A small machine in a temporary folder, made current for the lifetime of the object:
// WINAPI_MACHINE points at it and the stand-in reloads. The previous machine comes back
// when the object goes.
class TestMachine {
public:
    // description is merged over the defaults (not Windows PE, UEFI, S3, nothing real allowed).
    explicit TestMachine(const QJsonObject& description = {});
    ~TestMachine();

    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    QString Root() const { return m_dir.path(); }
    QString Path(const QString& relative) const;

    // Rewrites machine.json (merged over the defaults) and reloads.
    void SetDescription(const QJsonObject& description);

    bool WriteFile(const QString& relative, const QByteArray& content) const;
    QByteArray ReadFile(const QString& relative) const;

    // An executable shell script tools/<name> with the given body after "#!/bin/sh".
    QString AddTool(const QString& name, const QString& body) const;

    // An efivarfs-style firmware variable efivars/<name>-<guid>.
    bool AddFirmwareVariable(const QString& name, const QString& guid, const QByteArray& value) const;

    QStringList Events() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
