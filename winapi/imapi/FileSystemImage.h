#pragma once

#ifndef _WIN32

#include "winapi/com/ComObject.h"
#include "winapi/imapi/Imapi2Fs.h"

#include <QList>
#include <QString>

namespace winapi::imapi {

class BootOptions;

// The image's settings, boot entries and source folders; each CreateResultImage lays out
// the folders as they are then, through libisofs.
class FileSystemImage : public com::ComObject<IFileSystemImage2> {
public:
    FileSystemImage();
    ~FileSystemImage() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT get_Root(IFsiDirectoryItem** pVal) override;
    HRESULT put_FileSystemsToCreate(FsiFileSystems newVal) override;
    HRESULT get_FileSystemsToCreate(FsiFileSystems* pVal) override;
    HRESULT put_UDFRevision(LONG newVal) override;
    HRESULT put_VolumeName(BSTR newVal) override;
    HRESULT get_VolumeName(BSTR* pVal) override;
    HRESULT put_FreeMediaBlocks(LONG newVal) override;
    HRESULT CreateResultImage(IFileSystemImageResult** resultStream) override;
    HRESULT put_BootImageOptionsArray(SAFEARRAY* newVal) override;

    // A folder of this computer whose contents go below the root.
    struct Tree {
        QString folder;
        bool includeBase = false;
    };

protected:
    const IID& InterfaceId() const override { return IID_IFileSystemImage2; }

private:
    void ReleaseBootOptions();

    LONG m_fileSystems = FsiFileSystemISO9660 | FsiFileSystemJoliet;
    LONG m_udfRevision = 0x102;
    QString m_volumeName;
    QList<BootOptions*> m_bootOptions; // one reference each
    IFsiDirectoryItem* m_root = nullptr;
    QList<Tree> m_trees; // the root's, filled through it
};

} // namespace winapi::imapi

#endif
