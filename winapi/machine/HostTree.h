#pragma once

#ifndef _WIN32

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace winapi {

// This computer's sysfs and procfs as the Linux mapping reads them, below a root
// that a test can point at a fake tree (machine.json "hostRoot", default "/"). The
// firmware table texts a machine gives (machine.json "dmi", by file name) stand in for
// the files of sys/class/dmi/id.
class HostTree {
public:
    explicit HostTree(QString root, QJsonObject firmwareTables = {});

    // The tree of the current machine.
    static HostTree Current();

    QString Path(const QString& relative) const;
    bool Exists(const QString& relative) const;
    // The whole file; nothing when it cannot be read.
    std::optional<QByteArray> Read(const QString& relative) const;
    // The file's first line without trailing white space; empty when unreadable.
    QString Line(const QString& relative) const;
    // Entry names of a folder, sorted naturally (input2 before input10); empty when absent.
    QStringList List(const QString& relative) const;
    // The last path element a symbolic link points at; empty when it is no link.
    QString LinkName(const QString& relative) const;

private:
    // The machine's own text for the file, when it gives one.
    std::optional<QString> FirmwareTable(const QString& relative) const;

    QString m_root;
    QJsonObject m_firmwareTables;
};

} // namespace winapi

#endif
