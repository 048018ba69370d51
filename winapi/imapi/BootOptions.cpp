#include "winapi/imapi/BootOptions.h"

#ifndef _WIN32

const CLSID CLSID_BootOptions = { 0x2C941FCE, 0x975B, 0x59BE, { 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5 } };
const IID IID_IBootOptions = { 0x2C941FD4, 0x975B, 0x59BE, { 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5 } };

namespace winapi::imapi {

namespace {

// A boot image larger than this cannot be loaded by any firmware; reading stops there.
constexpr qsizetype MaxBootImage = 64 * 1024 * 1024;

} // namespace

IUnknown* CreateBootOptions()
{
    return new BootOptions;
}

HRESULT BootOptions::AssignBootImage(IStream* newVal)
{
    if (!newVal)
        return E_POINTER;
    QByteArray image;
    char chunk[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = newVal->Read(chunk, sizeof chunk, &read);
        if (FAILED(hr))
            return hr;
        if (read == 0)
            break;
        image.append(chunk, read);
        if (image.size() > MaxBootImage)
            return E_INVALIDARG;
    }
    if (image.isEmpty())
        return E_INVALIDARG;
    m_image = image;
    m_assigned = true;
    return S_OK;
}

HRESULT BootOptions::put_Emulation(EmulationType newVal)
{
    if (newVal == EmulationNone)
        return S_OK;
    if (newVal < EmulationNone || newVal > EmulationHardDisk)
        return E_INVALIDARG;
    return E_NOTIMPL;
}

HRESULT BootOptions::get_Emulation(EmulationType* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = EmulationNone;
    return S_OK;
}

HRESULT BootOptions::put_PlatformId(PlatformId newVal)
{
    switch (newVal) {
    case PlatformX86:
    case PlatformPowerPC:
    case PlatformMac:
    case PlatformEFI:
        m_platform = newVal;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT BootOptions::get_PlatformId(PlatformId* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_platform;
    return S_OK;
}

HRESULT BootOptions::get_ImageSize(ULONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<ULONG>(m_image.size());
    return S_OK;
}

} // namespace winapi::imapi

#endif
