#include "reimaging/DllLoader.h"

namespace tov::imaging {

DllLoader::DllLoader(const std::string& name)
    : m_module(LoadLibraryA(name.c_str()))
{
    if (!m_module) {
        throw std::runtime_error("Failed to load DLL: " + name);
    }
}

DllLoader::~DllLoader()
{
    if (m_module) {
        FreeLibrary(m_module);
    }
}

FARPROC DllLoader::Resolve(const std::string& name) const
{
    const FARPROC entry = GetProcAddress(m_module, name.c_str());
    if (!entry) {
        throw std::runtime_error("Failed to get function: " + name);
    }
    return entry;
}

} // namespace tov::imaging
