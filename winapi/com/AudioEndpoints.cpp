#include "winapi/com/MmDeviceApi.h"

#ifndef _WIN32

#include "winapi/com/ComObject.h"
#include "winapi/setupapi/DeviceCatalog.h"

#include <QString>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

const CLSID CLSID_MMDeviceEnumerator
    = { 0xBCDE0395, 0xE52F, 0x467C, { 0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E } };
const IID IID_IMMDeviceEnumerator = { 0xA95664D2, 0x9614, 0x4F35, { 0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6 } };
const IID IID_IMMDeviceCollection = { 0x0BD7A1BE, 0x7A1A, 0x44DB, { 0x83, 0x97, 0xCC, 0x53, 0x92, 0x38, 0x7B, 0x5E } };
const IID IID_IMMDevice = { 0xD666063F, 0x1587, 0x4E43, { 0x81, 0xF1, 0xB9, 0x48, 0xE8, 0x07, 0x36, 0x3F } };
const IID IID_IPropertyStore = { 0x886D8EEB, 0x8CF2, 0x4446, { 0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99 } };

LPVOID CoTaskMemAlloc(SIZE_T size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID memory)
{
    std::free(memory);
}

void PropVariantInit(PROPVARIANT* value)
{
    std::memset(value, 0, sizeof(*value));
}

HRESULT PropVariantClear(PROPVARIANT* value)
{
    if (!value)
        return S_OK;
    if (value->vt == VT_LPWSTR)
        CoTaskMemFree(value->pwszVal);
    else if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    PropVariantInit(value);
    return S_OK;
}

namespace {

using winapi::com::ComObject;
using winapi::setupapi::DeviceCatalog;

LPWSTR CoTaskString(const std::string& utf8)
{
    const std::wstring wide = QString::fromStdString(utf8).toStdWString();
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (copy)
        std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return copy;
}

std::string EndpointId(const DeviceCatalog::Device& device)
{
    return device.instanceId.substr(std::strlen(DeviceCatalog::AudioEndpointPrefix));
}

class PropertyStore : public ComObject<IPropertyStore> {
public:
    explicit PropertyStore(std::vector<std::pair<PROPERTYKEY, std::string>> values)
        : m_values(std::move(values))
    {
    }

    HRESULT GetCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<DWORD>(m_values.size());
        return S_OK;
    }
    HRESULT GetAt(DWORD index, PROPERTYKEY* key) override
    {
        if (!key)
            return E_POINTER;
        if (index >= m_values.size())
            return E_INVALIDARG;
        *key = m_values[index].first;
        return S_OK;
    }
    // A property the endpoint lacks is VT_EMPTY, as Windows answers it.
    HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        PropVariantInit(value);
        for (const auto& [stored, text] : m_values) {
            if (stored == key) {
                value->pwszVal = CoTaskString(text);
                if (!value->pwszVal)
                    return E_OUTOFMEMORY;
                value->vt = VT_LPWSTR;
                return S_OK;
            }
        }
        return S_OK;
    }
    HRESULT SetValue(REFPROPERTYKEY, const PROPVARIANT*) override { return E_ACCESSDENIED; }
    HRESULT Commit() override { return E_ACCESSDENIED; }

protected:
    const IID& InterfaceId() const override { return IID_IPropertyStore; }

private:
    std::vector<std::pair<PROPERTYKEY, std::string>> m_values;
};

class Endpoint : public ComObject<IMMDevice> {
public:
    explicit Endpoint(DeviceCatalog::Device device)
        : m_device(std::move(device))
    {
    }

    HRESULT Activate(REFIID, DWORD, PROPVARIANT*, void** interface) override
    {
        if (interface)
            *interface = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT OpenPropertyStore(DWORD access, IPropertyStore** properties) override
    {
        if (!properties)
            return E_POINTER;
        *properties = nullptr;
        if (access != STGM_READ)
            return E_ACCESSDENIED;
        std::vector<std::pair<PROPERTYKEY, std::string>> values;
        if (m_device.storeNames && m_device.friendlyName)
            values.emplace_back(PKEY_Device_FriendlyName, *m_device.friendlyName);
        if (m_device.interfaceFriendlyName)
            values.emplace_back(PKEY_DeviceInterface_FriendlyName, *m_device.interfaceFriendlyName);
        *properties = new PropertyStore(std::move(values));
        return S_OK;
    }
    HRESULT GetId(LPWSTR* id) override
    {
        if (!id)
            return E_POINTER;
        *id = CoTaskString(EndpointId(m_device));
        return *id ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetState(DWORD* state) override
    {
        if (!state)
            return E_POINTER;
        *state = m_device.audioState;
        return S_OK;
    }

protected:
    const IID& InterfaceId() const override { return IID_IMMDevice; }

private:
    DeviceCatalog::Device m_device;
};

class Collection : public ComObject<IMMDeviceCollection> {
public:
    explicit Collection(std::vector<DeviceCatalog::Device> devices)
        : m_devices(std::move(devices))
    {
    }

    HRESULT GetCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<UINT>(m_devices.size());
        return S_OK;
    }
    HRESULT Item(UINT index, IMMDevice** device) override
    {
        if (!device)
            return E_POINTER;
        *device = nullptr;
        if (index >= m_devices.size())
            return E_INVALIDARG;
        *device = new Endpoint(m_devices[index]);
        return S_OK;
    }

protected:
    const IID& InterfaceId() const override { return IID_IMMDeviceCollection; }

private:
    std::vector<DeviceCatalog::Device> m_devices;
};

std::vector<DeviceCatalog::Device> Endpoints(EDataFlow flow, DWORD stateMask)
{
    std::vector<DeviceCatalog::Device> endpoints;
    for (DeviceCatalog::Device& device : DeviceCatalog::Devices()) {
        if (device.audioFlow < 0 || (flow != eAll && device.audioFlow != flow) || !(device.audioState & stateMask))
            continue;
        endpoints.push_back(std::move(device));
    }
    return endpoints;
}

class Enumerator : public ComObject<IMMDeviceEnumerator> {
public:
    HRESULT EnumAudioEndpoints(EDataFlow dataFlow, DWORD stateMask, IMMDeviceCollection** devices) override
    {
        if (!devices)
            return E_POINTER;
        *devices = nullptr;
        if (dataFlow < eRender || dataFlow > eAll || (stateMask & ~DEVICE_STATEMASK_ALL) != 0)
            return E_INVALIDARG;
        *devices = new Collection(Endpoints(dataFlow, stateMask));
        return S_OK;
    }
    HRESULT GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole, IMMDevice** endpoint) override
    {
        if (!endpoint)
            return E_POINTER;
        *endpoint = nullptr;
        if (dataFlow != eRender && dataFlow != eCapture)
            return E_INVALIDARG;
        std::vector<DeviceCatalog::Device> active = Endpoints(dataFlow, DEVICE_STATE_ACTIVE);
        if (active.empty())
            return E_NOTFOUND;
        *endpoint = new Endpoint(std::move(active.front()));
        return S_OK;
    }
    HRESULT GetDevice(LPCWSTR id, IMMDevice** device) override
    {
        if (!id || !device)
            return E_POINTER;
        *device = nullptr;
        const QString wanted = QString::fromWCharArray(id);
        for (DeviceCatalog::Device& endpoint : Endpoints(eAll, DEVICE_STATEMASK_ALL)) {
            if (wanted.compare(QString::fromStdString(EndpointId(endpoint)), Qt::CaseInsensitive) == 0) {
                *device = new Endpoint(std::move(endpoint));
                return S_OK;
            }
        }
        return E_NOTFOUND;
    }
    HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        return client ? E_NOTIMPL : E_POINTER;
    }
    HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        return client ? E_NOTIMPL : E_POINTER;
    }

protected:
    const IID& InterfaceId() const override { return IID_IMMDeviceEnumerator; }
};

} // namespace

namespace winapi::com {

IUnknown* CreateDeviceEnumerator()
{
    return new Enumerator();
}

} // namespace winapi::com

#endif
