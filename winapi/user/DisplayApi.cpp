/*
 * Implements the Windows display queries on top of the output list that DisplaySource supplies.
 * Each call takes one snapshot of the list and works on that alone, so pointers to an output are
 * used only while the snapshot is held. The older calls find an output by GDI name or position,
 * while the DisplayConfig calls use adapter LUID plus source or target id. For those, a caller
 * asks for the buffer sizes, queries the paths, then passes the ids from the paths to
 * DisplayConfigGetDeviceInfo for the names. Attached outputs are laid out left to right in list
 * order.
 */
#include "winapi/user/DisplayApi.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/user/DisplaySource.h"
#include "winapi/user/EdidBlock.h"

#include <QString>

#include <cstddef>
#include <cstring>

using winapi::user::DisplaySource;
using Output = DisplaySource::Output;

namespace {

// The first placeholder takes twelve hex digits from the adapter LUID, which complete the last
// group of the GUID; the second takes four from the source id.
constexpr const char* kVideoKey
    = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{6a3c1c5b-2f0e-4f7c-9d1e-%1}\\%2";
// The placeholder takes the output's position in the list as four decimal digits, so the third
// output ends in 0002.
constexpr const char* kMonitorClassKey
    = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\%1";
constexpr const char* kMonitorDescription = "Generic PnP Monitor";

// Copies the text into a fixed wide-character field, cut to fit and always terminated.
template <std::size_t N>
void CopyText(WCHAR (&field)[N], const QString& text)
{
    // N counts characters, not bytes: a field of 32 keeps at most 31 and a terminator. Filling the
    // whole rest with zeros also clears whatever the caller had left there.
    const std::wstring wide = text.toStdWString();
    const std::size_t count = std::min(wide.size(), N - 1);
    std::wmemcpy(field, wide.data(), count);
    std::wmemset(field + count, L'\0', N - count);
}

// The result points into the list passed in, so the caller must hold on to its snapshot while
// using it. The name must be zero-terminated, and its case does not matter.
const Output* FindByName(const std::vector<Output>& outputs, LPCWSTR name)
{
    const QString wanted = QString::fromWCharArray(name);
    for (const Output& output : outputs)
        if (output.gdiName.compare(wanted, Qt::CaseInsensitive) == 0)
            return &output;
    return nullptr;
}

// The first attached output counts as primary, which fits the layout: it is the one whose left
// edge is 0. Null means that nothing is attached.
const Output* FindPrimary(const std::vector<Output>& outputs)
{
    for (const Output& output : outputs)
        if (output.attached)
            return &output;
    return nullptr;
}

// Adapter ids are handed out with a HighPart of 0, so any other value cannot be one of them.
bool SameAdapter(const LUID& id, const Output& output)
{
    return id.HighPart == 0 && id.LowPart == output.adapterLuid;
}

// The width is a minimum filled with zeros: 0x1a at width 4 gives 001a, and a longer number is not
// cut.
QString Hex(std::uint32_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'));
}

// Validates the query flags: active paths only, optionally mode-aware.
LONG CheckFlags(UINT32 flags)
{
    // The mode-aware bit is a modifier, so it is taken out before the kind is compared. What is
    // left must equal one kind exactly; a mix of kinds or an unknown bit is an invalid parameter.
    const UINT32 kind = flags & ~QDC_VIRTUAL_MODE_AWARE;
    if (kind == QDC_ONLY_ACTIVE_PATHS)
        return ERROR_SUCCESS;
    // These are valid requests on Windows that this implementation does not answer, hence a
    // different error from that for malformed flags.
    if (kind == QDC_ALL_PATHS || kind == QDC_DATABASE_CURRENT)
        return ERROR_NOT_SUPPORTED;
    return ERROR_INVALID_PARAMETER;
}

// A path has a source and a target mode, and a mode-aware query adds a desktop image. The size
// query and the step through the mode array both rely on this number.
UINT32 ModesPerPath(UINT32 flags)
{
    return (flags & QDC_VIRTUAL_MODE_AWARE) ? 3 : 2;
}

// Both the size query and the fill count with this function, so they agree as long as the list is
// the same.
UINT32 PathCount(const std::vector<Output>& outputs)
{
    UINT32 count = 0;
    for (const Output& output : outputs)
        count += output.hasPath ? 1 : 0;
    return count;
}

} // namespace

// Without a device name this lists the outputs, one per index; with a name it describes the
// monitor on that output. An index past the end returns FALSE without setting an error, which is
// the normal end of a caller's loop.
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD deviceIndex, PDISPLAY_DEVICEW displayDevice, DWORD flags)
{
    if (!displayDevice || displayDevice->cb < offsetof(DISPLAY_DEVICEW, DeviceID)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A caller may pass a shorter structure that ends before DeviceID. It gets the name,
    // description and state, and the two later fields are not touched.
    const bool full = displayDevice->cb >= sizeof(DISPLAY_DEVICEW);
    if (!device) {
        // Only index 0, where an enumeration starts, asks for a refresh. The later indexes take
        // the current list, so a pass does not refresh again at each step.
        const auto outputs = deviceIndex == 0 ? DisplaySource::Refresh() : DisplaySource::Current();
        if (deviceIndex >= outputs->size())
            return FALSE;
        const Output& output = (*outputs)[deviceIndex];
        CopyText(displayDevice->DeviceName, output.gdiName);
        CopyText(displayDevice->DeviceString, output.adapter);
        displayDevice->StateFlags = output.attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0;
        // Comparing addresses works because both point into the same snapshot. With nothing
        // attached the primary is null and no output gets the flag.
        if (&output == FindPrimary(*outputs))
            displayDevice->StateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
        if (full) {
            CopyText(displayDevice->DeviceID, output.adapterDeviceId);
            CopyText(displayDevice->DeviceKey,
                     QString::fromLatin1(kVideoKey).arg(Hex(output.adapterLuid, 12), Hex(output.sourceId, 4)));
        }
        return TRUE;
    }
    const auto outputs = DisplaySource::Current();
    const Output* output = FindByName(*outputs, device);
    // An output has at most one monitor, so only index 0 can succeed.
    if (!output || !output->monitorListed || deviceIndex != 0)
        return FALSE;
    // Subtracting the start of the array gives the output's position, which numbers the class key
    // below.
    const auto index = static_cast<std::uint32_t>(output - outputs->data());
    CopyText(displayDevice->DeviceName, output->gdiName + QStringLiteral("\\Monitor0"));
    CopyText(displayDevice->DeviceString, QLatin1String(kMonitorDescription));
    displayDevice->StateFlags = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
    if (full) {
        // The flag chooses the form of the id: the device interface path, or else the plain
        // monitor id.
        CopyText(displayDevice->DeviceID,
                 (flags & EDD_GET_DEVICE_INTERFACE_NAME) ? output->DevicePath() : output->monitorId);
        CopyText(displayDevice->DeviceKey, QString::fromLatin1(kMonitorClassKey).arg(index, 4, 10, QLatin1Char('0')));
    }
    return TRUE;
}

// Reports the one mode an output is running. The current and the registry settings give the same
// answer, and numbered modes are refused, so a caller that counts up from 0 finds none. A null
// name means the primary output.
BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeNumber, DEVMODEW* devMode)
{
    if (!devMode || (modeNumber != ENUM_CURRENT_SETTINGS && modeNumber != ENUM_REGISTRY_SETTINGS))
        return FALSE;
    const auto outputs = DisplaySource::Current();
    const Output* output = deviceName ? FindByName(*outputs, deviceName) : FindPrimary(*outputs);
    if (!output || !output->attached || output->width == 0 || output->height == 0)
        return FALSE;
    // The left edge is the sum of the widths of the attached outputs before this one. With 1920
    // and 2560 in front, the third starts at 4480.
    LONG left = 0;
    for (const Output& other : *outputs) {
        if (&other == output)
            break;
        if (other.attached)
            left += static_cast<LONG>(other.width);
    }
    // A structure too old to hold the display fields is refused.
    const WORD size = devMode->dmSize;
    // The two sizes come from the caller and are read before the memset wipes them, then put back
    // afterwards.
    const WORD extra = devMode->dmDriverExtra;
    if (size < offsetof(DEVMODEW, dmICMMethod))
        return FALSE;
    // Clears no more than the caller's structure holds, and no more than the type known here,
    // whichever is smaller.
    std::memset(devMode, 0, std::min<std::size_t>(sizeof(DEVMODEW), size));
    CopyText(devMode->dmDeviceName, output->adapter);
    devMode->dmSpecVersion = 0x0401;
    devMode->dmSize = size;
    devMode->dmDriverExtra = extra;
    devMode->dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    devMode->display.dmPosition = POINTL { left, 0 };
    // Matches the 32-bit pixel format that QueryDisplayConfig reports for the same output.
    devMode->dmBitsPerPel = 32;
    devMode->dmPelsWidth = output->width;
    devMode->dmPelsHeight = output->height;
    devMode->dmDisplayFrequency = output->frequency;
    return TRUE;
}

// Two outputs with a path need 2 path entries and 4 modes, or 6 modes when the query is
// mode-aware. The same flags must go to QueryDisplayConfig, or the mode count will not fit.
LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* numPathArrayElements, UINT32* numModeInfoArrayElements)
{
    if (!numPathArrayElements || !numModeInfoArrayElements)
        return ERROR_INVALID_PARAMETER;
    if (const LONG status = CheckFlags(flags); status != ERROR_SUCCESS)
        return status;
    const UINT32 paths = PathCount(*DisplaySource::Current());
    *numPathArrayElements = paths;
    *numModeInfoArrayElements = paths * ModesPerPath(flags);
    return ERROR_SUCCESS;
}

LONG QueryDisplayConfig(UINT32 flags, UINT32* numPathArrayElements, DISPLAYCONFIG_PATH_INFO* pathArray,
                        UINT32* numModeInfoArrayElements, DISPLAYCONFIG_MODE_INFO* modeInfoArray,
                        DISPLAYCONFIG_TOPOLOGY_ID* currentTopologyId)
{
    // The topology id goes only with QDC_DATABASE_CURRENT, which is refused, so a caller must pass
    // null for it.
    if (!numPathArrayElements || !numModeInfoArrayElements || !pathArray || !modeInfoArray || currentTopologyId)
        return ERROR_INVALID_PARAMETER;
    if (const LONG status = CheckFlags(flags); status != ERROR_SUCCESS)
        return status;
    const auto outputs = DisplaySource::Current();
    const bool virtualAware = (flags & QDC_VIRTUAL_MODE_AWARE) != 0;
    const UINT32 paths = PathCount(*outputs);
    const UINT32 modes = paths * ModesPerPath(flags);
    // The list may have grown since the sizes were asked for. Nothing has been written at this
    // point, so the caller can ask again and retry with larger arrays.
    if (*numPathArrayElements < paths || *numModeInfoArrayElements < modes)
        return ERROR_INSUFFICIENT_BUFFER;
    // Only the entries about to be filled are cleared; any spare ones at the end keep the caller's
    // contents. Fields not set below therefore read as zero.
    std::memset(pathArray, 0, sizeof(DISPLAYCONFIG_PATH_INFO) * paths);
    std::memset(modeInfoArray, 0, sizeof(DISPLAYCONFIG_MODE_INFO) * modes);
    UINT32 path = 0;
    UINT32 mode = 0;
    LONG left = 0;
    for (const Output& output : *outputs) {
        if (!output.hasPath)
            continue;
        const LUID adapter { output.adapterLuid, 0 };
        // Modes of one path stand together: source, target, then the optional desktop image. In a
        // mode-aware query the second path starts at mode 3, otherwise at 2.
        DISPLAYCONFIG_MODE_INFO& source = modeInfoArray[mode];
        source.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
        source.id = output.sourceId;
        source.adapterId = adapter;
        source.sourceMode = { output.width, output.height, DISPLAYCONFIG_PIXELFORMAT_32BPP, POINTL { left, 0 } };
        DISPLAYCONFIG_MODE_INFO& target = modeInfoArray[mode + 1];
        target.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
        target.id = output.targetId;
        target.adapterId = adapter;
        DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = target.targetMode.targetVideoSignalInfo;
        signal.pixelRate = output.pixelRate;
        // Frequencies are fractions. Pixels per second over pixels per line gives lines per
        // second: 148500000 / 2200 is 67500 Hz.
        signal.hSyncFreq = { static_cast<UINT32>(output.pixelRate), output.totalWidth };
        signal.vSyncFreq = { output.refreshNumerator, output.refreshDenominator };
        signal.activeSize = { output.width, output.height };
        signal.totalSize = { output.totalWidth, output.totalHeight };
        signal.videoStandard = 255; // no broadcast standard
        signal.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
        if (virtualAware) {
            DISPLAYCONFIG_MODE_INFO& desktop = modeInfoArray[mode + 2];
            desktop.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_DESKTOP_IMAGE;
            desktop.id = output.targetId;
            desktop.adapterId = adapter;
            const LONG width = static_cast<LONG>(output.width);
            const LONG height = static_cast<LONG>(output.height);
            // The desktop image has the output's own size, and the region and clip cover all of
            // it, so nothing is scaled or cropped.
            desktop.desktopImageInfo
                = { POINTL { width, height }, RECTL { 0, 0, width, height }, RECTL { 0, 0, width, height } };
        }

        DISPLAYCONFIG_PATH_INFO& info = pathArray[path];
        info.sourceInfo.adapterId = adapter;
        info.sourceInfo.id = output.sourceId;
        info.sourceInfo.statusFlags = 1; // in use
        info.targetInfo.adapterId = adapter;
        info.targetInfo.id = output.targetId;
        // The index fields of the two forms share storage in the Windows structures, so only the
        // form that matches the flags may be written. Using the path number as clone group puts
        // each path in a group of its own, meaning no output mirrors another.
        if (virtualAware) {
            info.sourceInfo.cloneGroupId = path;
            info.sourceInfo.sourceModeInfoIdx = mode;
            info.targetInfo.targetModeInfoIdx = mode + 1;
            info.targetInfo.desktopModeInfoIdx = mode + 2;
        } else {
            info.sourceInfo.modeInfoIdx = mode;
            info.targetInfo.modeInfoIdx = mode + 1;
        }
        info.targetInfo.outputTechnology = static_cast<DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY>(output.outputTechnology);
        info.targetInfo.rotation = DISPLAYCONFIG_ROTATION_IDENTITY;
        info.targetInfo.scaling = DISPLAYCONFIG_SCALING_IDENTITY;
        info.targetInfo.refreshRate = signal.vSyncFreq;
        info.targetInfo.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
        info.targetInfo.targetAvailable = TRUE;
        info.targetInfo.statusFlags = DISPLAYCONFIG_TARGET_IN_USE;
        info.flags = DISPLAYCONFIG_PATH_ACTIVE | (virtualAware ? DISPLAYCONFIG_PATH_SUPPORT_VIRTUAL_MODE : 0);
        // Moves the next path's source to the right edge of this one, so the desktops stand side
        // by side with their tops at 0.
        left += static_cast<LONG>(output.width);
        ++path;
        mode += ModesPerPath(flags);
    }
    *numPathArrayElements = path;
    *numModeInfoArrayElements = mode;
    return ERROR_SUCCESS;
}

// Looks up a name for a source or target id. The header is the first member of each request
// structure, so its type decides which structure the pointer really refers to, and the answer is
// written into that same packet.
LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* requestPacket)
{
    if (!requestPacket)
        return ERROR_INVALID_PARAMETER;
    const auto outputs = DisplaySource::Current();
    switch (requestPacket->type) {
    case DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME: {
        // The size must match exactly before the cast below, since it is the only evidence that
        // the caller allocated the larger structure.
        if (requestPacket->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME))
            return ERROR_INVALID_PARAMETER;
        for (const Output& output : *outputs) {
            // The adapter takes part in the match because a source id has meaning only together
            // with its adapter.
            if (!SameAdapter(requestPacket->adapterId, output) || output.sourceId != requestPacket->id)
                continue;
            auto* name = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(requestPacket);
            CopyText(name->viewGdiDeviceName, output.gdiName);
            return ERROR_SUCCESS;
        }
        return ERROR_INVALID_PARAMETER;
    }
    case DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME: {
        if (requestPacket->size != sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME))
            return ERROR_INVALID_PARAMETER;
        for (const Output& output : *outputs) {
            // A target has to be attached to be found, while the source lookup above has no such
            // condition.
            if (!output.attached || !SameAdapter(requestPacket->adapterId, output)
                || output.targetId != requestPacket->id)
                continue;
            auto* name = reinterpret_cast<DISPLAYCONFIG_TARGET_DEVICE_NAME*>(requestPacket);
            const winapi::user::EdidBlock edid(output.edid);
            // Clears all the flag bits first, so that none the caller left set survive next to the
            // two assigned here.
            name->flags.value = 0;
            name->flags.friendlyNameFromEdid = !output.friendlyName.isEmpty() ? 1 : 0;
            // Tells the caller whether the manufacturer and product ids below mean anything; both
            // are filled in either way.
            name->flags.edidIdsValid = edid.IsValid() ? 1 : 0;
            name->outputTechnology = static_cast<DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY>(output.outputTechnology);
            name->edidManufactureId = edid.ManufacturerWord();
            name->edidProductCodeId = edid.ProductCode();
            name->connectorInstance = 1;
            CopyText(name->monitorFriendlyDeviceName, output.friendlyName);
            CopyText(name->monitorDevicePath, output.DevicePath());
            return ERROR_SUCCESS;
        }
        return ERROR_INVALID_PARAMETER;
    }
    default:
        return ERROR_NOT_SUPPORTED;
    }
}

#endif
