#pragma once

#include "builder/ErrorStatus.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

struct IStream;

// The builder's raw-data resources, carried in its own executable.
enum class ResourceId : quint16 {
    ProductPackageResource = 2,
    EfiBootImageX64 = 3,
    BiosBootSector = 4,
    EfiBootImageArm64 = 5,
    UvcWinUsbInf = 6,
    OstrelvaneStub = 7,
    DravikulStub = 8,
    QuenbyraStub = 9,
};

// A resource of this many bytes or fewer is a placeholder: nothing is embedded under it.
inline constexpr quint64 PlaceholderResourceLimit = 100;

// One resource's bytes inside the running executable, valid for the life of the process;
// size 0 and no bytes when it is not available.
struct ResourceData {
    quint64 size = 0;
    const void* data = nullptr;
};

// The resource in place, nothing copied; empty (logged why) when it is missing or a
// placeholder.
ResourceData loadResource(ResourceId id);
// Asked between the steps of a long file operation: true stops it there, what it wrote
// beside the destination removed, the destination as it was.
using StopRequested = std::function<bool()>;

// The resource written to a file, which replaces one there only once it is whole: 4 when
// it is not available (no file made), 6 when the file cannot be opened or not wholly
// written, or when stop asked before it was complete.
ErrorStatus extractResource(const QString& destination, ResourceId id, const StopRequested& stop = {});
// A memory stream over a copy of the resource, its one reference the caller's; null when
// the resource is not available.
IStream* resourceStream(ResourceId id);
// A copy of the running builder whose resource id holds the bytes, written beside the
// destination and renamed over it only when complete, so a failure leaves an existing
// destination (the running builder too) as it was. 5 when the copy or the resource update
// fails, or when stop asked before the copy was complete.
ErrorStatus embedResource(const QByteArray& bytes, const QString& destination, ResourceId id,
                          const StopRequested& stop = {});
