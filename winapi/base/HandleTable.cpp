#include "winapi/base/HandleTable.h"

#ifndef _WIN32

#include <mutex>
#include <unordered_map>

namespace winapi {

namespace {

// Windows hands out handle values in steps of 4; callers may keep the low bits free.
constexpr std::uintptr_t handleStep = 4;
constexpr std::uintptr_t firstHandle = 0x100;

const HANDLE currentProcessPseudo = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE currentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

struct Table {
    std::mutex tableLock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<HandleObject>> objects;
    std::uintptr_t next = firstHandle;
};

Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

HANDLE HandleTable::Add(std::shared_ptr<HandleObject> object)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.tableLock);
    const std::uintptr_t value = table.next;
    table.next += handleStep;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<HandleObject> HandleTable::Lookup(HANDLE handle)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.tableLock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<HandleObject> HandleTable::Remove(HANDLE handle)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.tableLock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end())
        return nullptr;
    auto object = std::move(it->second);
    table.objects.erase(it);
    return object;
}

bool HandleTable::IsPseudoHandle(HANDLE handle)
{
    return handle == currentProcessPseudo || handle == currentThreadPseudo;
}

} // namespace winapi

#endif
