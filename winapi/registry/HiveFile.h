#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct hive_h;

namespace winapi {

// One registry hive file, opened through hivex for one operation and closed again,
// so the file on disk is always the registry's current state.
class HiveFile {
public:
    struct Value {
        QString name;
        std::uint32_t type = 0;
        QByteArray data; // as stored: strings in UTF-16LE
    };

    // Opens the hive, creating an empty one first when the file is missing.
    explicit HiveFile(const QString& path, bool writable);
    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    bool IsOpen() const { return m_hive != nullptr; }

    // Node ids are hivex's; 0 means "no such key".
    std::size_t Root() const;
    std::size_t Find(const QStringList& path) const;
    std::size_t Child(std::size_t node, const QString& name) const;
    std::size_t AddChild(std::size_t node, const QString& name);
    bool DeleteNode(std::size_t node);
    QStringList ChildNames(std::size_t node) const;

    std::vector<Value> Values(std::size_t node) const;
    std::optional<Value> GetValue(std::size_t node, const QString& name) const;
    bool SetValue(std::size_t node, const Value& value);
    bool DeleteValue(std::size_t node, const QString& name);

    // Writes the changes back to the file.
    bool Commit();

    // The bytes of a valid hive that holds only its root key.
    static QByteArray EmptyHive();

private:
    std::optional<Value> ReadValue(std::size_t value) const;

    hive_h* m_hive = nullptr;
    QString m_path;
};

} // namespace winapi
