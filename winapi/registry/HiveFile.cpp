#include "winapi/registry/HiveFile.h"

#include "winapi/machine/Machine.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <hivex.h>

namespace winapi {

namespace {

template <class T>
void Put(QByteArray& bytes, qsizetype offset, T value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

} // namespace

// Layout of the regf format: a 4 KiB base block, then hive bins of cells. The one bin
// here holds the root key cell, its security cell and one free cell for the rest.
QByteArray HiveFile::EmptyHive()
{
    constexpr int baseBlockSize = 0x1000;
    constexpr int binSize = 0x1000;
    QByteArray hive(baseBlockSize + binSize, '\0');

    // Base block.
    hive.replace(0, 4, "regf");
    Put<std::uint32_t>(hive, 0x04, 1);       // primary sequence number
    Put<std::uint32_t>(hive, 0x08, 1);       // secondary sequence number
    Put<std::uint32_t>(hive, 0x14, 1);       // major version
    Put<std::uint32_t>(hive, 0x18, 3);       // minor version
    Put<std::uint32_t>(hive, 0x1C, 0);       // primary file
    Put<std::uint32_t>(hive, 0x20, 1);       // direct memory load format
    Put<std::uint32_t>(hive, 0x24, 0x20);    // root cell, relative to the first bin
    Put<std::uint32_t>(hive, 0x28, binSize); // size of all bins
    Put<std::uint32_t>(hive, 0x2C, 1);       // clustering factor
    std::uint32_t checksum = 0;
    for (int i = 0; i < 0x1FC; i += 4)
        checksum ^= qFromLittleEndian<std::uint32_t>(hive.constData() + i);
    Put<std::uint32_t>(hive, 0x1FC, checksum);

    // Bin header.
    const int bin = baseBlockSize;
    hive.replace(bin, 4, "hbin");
    Put<std::uint32_t>(hive, bin + 0x04, 0); // offset from the first bin
    Put<std::uint32_t>(hive, bin + 0x08, binSize);

    // Root key cell ("nk"): 4-byte cell size, 0x4C bytes of fields, the name.
    const QByteArray rootName("ROOT");
    const int nk = bin + 0x20;
    const int nkSize = (4 + 0x4C + rootName.size() + 7) & ~7;
    const int sk = nk + nkSize;
    Put<std::int32_t>(hive, nk, -nkSize);
    hive.replace(nk + 4, 2, "nk");
    Put<std::uint16_t>(hive, nk + 0x06, 0x2C);                    // hive entry, no delete, ASCII name
    Put<std::uint32_t>(hive, nk + 0x14, 0xFFFFFFFF);              // parent
    Put<std::uint32_t>(hive, nk + 0x20, 0xFFFFFFFF);              // subkey list
    Put<std::uint32_t>(hive, nk + 0x24, 0xFFFFFFFF);              // volatile subkey list
    Put<std::uint32_t>(hive, nk + 0x2C, 0xFFFFFFFF);              // value list
    Put<std::uint32_t>(hive, nk + 0x30, std::uint32_t(sk - bin)); // security cell
    Put<std::uint32_t>(hive, nk + 0x34, 0xFFFFFFFF);              // class name
    Put<std::uint16_t>(hive, nk + 0x4C, std::uint16_t(rootName.size()));
    hive.replace(nk + 0x50, rootName.size(), rootName);

    // Security cell ("sk") with a self-relative descriptor that has no owner, group or ACLs.
    constexpr int descriptorSize = 20;
    const int skSize = (4 + 0x14 + descriptorSize + 7) & ~7;
    Put<std::int32_t>(hive, sk, -skSize);
    hive.replace(sk + 4, 2, "sk");
    Put<std::uint32_t>(hive, sk + 0x08, std::uint32_t(sk - bin)); // previous: itself
    Put<std::uint32_t>(hive, sk + 0x0C, std::uint32_t(sk - bin)); // next: itself
    Put<std::uint32_t>(hive, sk + 0x10, 1);                       // reference count
    Put<std::uint32_t>(hive, sk + 0x14, descriptorSize);
    Put<std::uint8_t>(hive, sk + 0x18, 1);       // descriptor revision
    Put<std::uint16_t>(hive, sk + 0x1A, 0x8000); // self-relative

    // The rest of the bin is one free cell.
    const int freeCell = sk + skSize;
    Put<std::int32_t>(hive, freeCell, bin + binSize - freeCell);
    return hive;
}

HiveFile::HiveFile(const QString& path, bool writable)
    : m_path(path)
{
    if (!QFile::exists(path)) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(EmptyHive()) < 0 || !file.commit()) {
            qCWarning(lcWinapiMachine) << "Cannot create registry hive" << path;
            return;
        }
    }
    // A hive says what the machine is and does: one others may write is not opened.
    if (!Machine::IsOwnFile(path))
        return;
    m_hive = hivex_open(QFile::encodeName(path).constData(), writable ? HIVEX_OPEN_WRITE : 0);
    if (!m_hive)
        qCWarning(lcWinapiMachine) << "Cannot open registry hive" << path << std::strerror(errno);
}

HiveFile::~HiveFile()
{
    if (m_hive)
        hivex_close(m_hive);
}

std::size_t HiveFile::Root() const
{
    return m_hive ? hivex_root(m_hive) : 0;
}

std::size_t HiveFile::Child(std::size_t node, const QString& name) const
{
    if (!m_hive || !node)
        return 0;
    return hivex_node_get_child(m_hive, node, name.toUtf8().constData());
}

std::size_t HiveFile::Find(const QStringList& path) const
{
    std::size_t node = Root();
    for (const QString& name : path) {
        node = Child(node, name);
        if (!node)
            return 0;
    }
    return node;
}

std::size_t HiveFile::AddChild(std::size_t node, const QString& name)
{
    if (!m_hive || !node)
        return 0;
    return hivex_node_add_child(m_hive, node, name.toUtf8().constData());
}

bool HiveFile::DeleteNode(std::size_t node)
{
    return m_hive && node && hivex_node_delete_child(m_hive, node) == 0;
}

QStringList HiveFile::ChildNames(std::size_t node) const
{
    QStringList names;
    if (!m_hive || !node)
        return names;
    hive_node_h* children = hivex_node_children(m_hive, node);
    if (!children)
        return names;
    for (hive_node_h* child = children; *child; ++child) {
        char* name = hivex_node_name(m_hive, *child);
        if (name)
            names << QString::fromUtf8(name);
        std::free(name);
    }
    std::free(children);
    return names;
}

std::optional<HiveFile::Value> HiveFile::ReadValue(std::size_t value) const
{
    char* key = hivex_value_key(m_hive, value);
    if (!key)
        return std::nullopt;
    Value result;
    result.name = QString::fromUtf8(key);
    std::free(key);
    hive_type type {};
    std::size_t length = 0;
    char* data = hivex_value_value(m_hive, value, &type, &length);
    if (!data && length != 0)
        return std::nullopt;
    result.type = static_cast<std::uint32_t>(type);
    result.data = QByteArray(data, qsizetype(length));
    std::free(data);
    return result;
}

std::vector<HiveFile::Value> HiveFile::Values(std::size_t node) const
{
    std::vector<Value> values;
    if (!m_hive || !node)
        return values;
    hive_value_h* handles = hivex_node_values(m_hive, node);
    if (!handles)
        return values;
    for (hive_value_h* value = handles; *value; ++value)
        if (auto read = ReadValue(*value))
            values.push_back(*read);
    std::free(handles);
    return values;
}

std::optional<HiveFile::Value> HiveFile::GetValue(std::size_t node, const QString& name) const
{
    if (!m_hive || !node)
        return std::nullopt;
    const hive_value_h value = hivex_node_get_value(m_hive, node, name.toUtf8().constData());
    if (!value)
        return std::nullopt;
    return ReadValue(value);
}

bool HiveFile::SetValue(std::size_t node, const Value& value)
{
    if (!m_hive || !node)
        return false;
    QByteArray key = value.name.toUtf8();
    QByteArray data = value.data;
    hive_set_value set { key.data(), static_cast<hive_type>(value.type), std::size_t(data.size()), data.data() };
    return hivex_node_set_value(m_hive, node, &set, 0) == 0;
}

bool HiveFile::DeleteValue(std::size_t node, const QString& name)
{
    std::vector<Value> values = Values(node);
    auto it = std::find_if(values.begin(), values.end(), [&](const Value& value) {
        return value.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == values.end())
        return false;
    values.erase(it);
    std::vector<QByteArray> keys;
    std::vector<QByteArray> datas;
    std::vector<hive_set_value> sets;
    keys.reserve(values.size());
    datas.reserve(values.size());
    for (const Value& value : values) {
        keys.push_back(value.name.toUtf8());
        datas.push_back(value.data);
        sets.push_back(hive_set_value { keys.back().data(), static_cast<hive_type>(value.type),
                                        std::size_t(datas.back().size()), datas.back().data() });
    }
    return hivex_node_set_values(m_hive, node, sets.size(), sets.data(), 0) == 0;
}

bool HiveFile::Commit()
{
    if (!m_hive)
        return false;
    if (hivex_commit(m_hive, nullptr, 0) != 0) {
        qCWarning(lcWinapiMachine) << "Cannot write registry hive" << m_path << std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace winapi
