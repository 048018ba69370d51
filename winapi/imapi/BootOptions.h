#pragma once

#ifndef _WIN32

#include "winapi/com/ComObject.h"
#include "winapi/imapi/Imapi2Fs.h"

#include <QByteArray>

namespace winapi::imapi {

// One boot entry. The image is read whole when assigned, as the file-system image
// needs it again each time a result is made.
class BootOptions : public com::ComObject<IBootOptions> {
public:
    HRESULT AssignBootImage(IStream* newVal) override;
    HRESULT put_Emulation(EmulationType newVal) override;
    HRESULT get_Emulation(EmulationType* pVal) override;
    HRESULT put_PlatformId(PlatformId newVal) override;
    HRESULT get_PlatformId(PlatformId* pVal) override;
    HRESULT get_ImageSize(ULONG* pVal) override;

    const QByteArray& Image() const { return m_image; }
    bool HasImage() const { return m_assigned; }
    PlatformId Platform() const { return m_platform; }

protected:
    const IID& InterfaceId() const override { return IID_IBootOptions; }

private:
    QByteArray m_image;
    bool m_assigned = false;
    PlatformId m_platform = PlatformX86;
};

} // namespace winapi::imapi

#endif
