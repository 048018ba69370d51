#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/WorkingImage.h"
#include "builder/package/Architecture.h"

#include <QList>
#include <QStringList>

// Where a build's boot WIM comes from. prepare lays out a fresh working folder with the
// WIM at media/sources/boot.wim; on failure what it made stays for the build to see.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual bool isAvailable() const = 0;
    virtual QList<::Architecture> supportedArchitectures() const = 0;
    virtual ErrorStatus prepare(::Architecture architecture, WorkingImage* image) = 0;
    // Full paths of the optional-component cabinets offered for the architecture.
    virtual QStringList featurePackages(::Architecture architecture) const = 0;

protected:
    // The steps every source takes first: the record and the architecture checked, then
    // the working folder with its empty "mount" folder made and entered in the record.
    ErrorStatus beginPrepare(::Architecture architecture, WorkingImage* image) const;
    // The working folder's media/sources/boot.wim.
    static QString bootWimPath(const WorkingImage& image);
};
