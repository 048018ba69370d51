/*
 * On Windows this takes the system headers; elsewhere it declares the same names itself, so code
 * that uses the hub IOCTLs reads the same on both. A caller passes a control code with its
 * structure and gets the answer back as raw bytes of the matching type. Field order, widths and
 * packing are therefore a binary contract, which the assertions at the end check in part.
 */
#pragma once

// The USB hub interface class and the hub IOCTLs with their structures, laid out as
// the Windows headers lay them out (byte-packed).
#ifdef _WIN32
#include <windows.h>
#include <initguid.h>
#include <usbioctl.h>
#include <usbiodef.h>
#else

#include "winapi/base/Types.h"

// The interface paths that PathFor builds in UsbTopology.cpp end in this same value, written in
// lower case, so the two must agree.
inline constexpr GUID GUID_DEVINTERFACE_USB_HUB
    = { 0xF18A0E88, 0xC30C, 0x11D0, { 0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8 } };

constexpr DWORD FILE_DEVICE_USB = 0x00000022;
// The device type goes in the upper 16 bits and the function number starts at bit 2. Access and
// transfer method are both 0 (any access, buffered) and add no term. Function 258 gives 0x220000 |
// 0x408 = 0x220408.
constexpr DWORD IOCTL_USB_GET_NODE_INFORMATION = (FILE_DEVICE_USB << 16) | (258 << 2);
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX = (FILE_DEVICE_USB << 16) | (274 << 2);
constexpr DWORD IOCTL_USB_GET_HUB_INFORMATION_EX = (FILE_DEVICE_USB << 16) | (277 << 2);
constexpr DWORD IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES = (FILE_DEVICE_USB << 16) | (278 << 2);
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2 = (FILE_DEVICE_USB << 16) | (279 << 2);

enum USB_HUB_NODE : int { UsbHub, UsbMIParent };
enum USB_HUB_TYPE : int { UsbRootHub = 1, Usb20Hub = 2, Usb30Hub = 3 };
// Zero means an empty port, so a zeroed answer reads as nothing connected.
enum USB_CONNECTION_STATUS : int {
    NoDeviceConnected,
    DeviceConnected,
    DeviceFailedEnumeration,
    DeviceGeneralFailure,
    DeviceCausedOvercurrent,
    DeviceNotEnoughPower,
    DeviceNotEnoughBandwidth,
    DeviceHubNestedTooDeeply,
    DeviceInLegacyHub,
    DeviceEnumerating,
    DeviceReset,
};
// The order gives the values 0 to 3 that UsbTopology::Port::speed holds and that are copied
// straight into the Speed field.
enum USB_DEVICE_SPEED : int { UsbLowSpeed, UsbFullSpeed, UsbHighSpeed, UsbSuperSpeed };

#pragma pack(push, 1)

// Packing puts wHubCharacteristics at offset 3; default alignment would move it to 4 and shift all
// that follows.
struct USB_HUB_DESCRIPTOR {
    UCHAR bDescriptorLength;
    UCHAR bDescriptorType;
    UCHAR bNumberOfPorts;
    USHORT wHubCharacteristics;
    UCHAR bPowerOnToPowerGood;
    UCHAR bHubControlCurrent;
    UCHAR bRemoveAndPowerMask[64];
};

struct USB_30_HUB_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bNumberOfPorts;
    USHORT wHubCharacteristics;
    UCHAR bPowerOnToPowerGood;
    UCHAR bHubControlCurrent;
    UCHAR bHubHdrDecLat;
    USHORT wHubDelay;
    USHORT DeviceRemovable;
};

struct USB_HUB_INFORMATION {
    USB_HUB_DESCRIPTOR HubDescriptor;
    BOOLEAN HubIsBusPowered;
};

struct USB_MI_PARENT_INFORMATION {
    ULONG NumberOfInterfaces;
};

// NodeType tells which union member holds data. The larger one is 71 descriptor bytes plus a flag,
// so the size is 4 + 72 = 76.
struct USB_NODE_INFORMATION {
    USB_HUB_NODE NodeType;
    union {
        USB_HUB_INFORMATION HubInformation;
        USB_MI_PARENT_INFORMATION MiParentInformation;
    } u;
};

// The USB 3 descriptor needs only 12 bytes, so the 71-byte one sets the union's size: 4 + 2 + 71 =
// 77.
struct USB_HUB_INFORMATION_EX {
    USB_HUB_TYPE HubType;
    USHORT HighestPortNumber;
    union {
        USB_HUB_DESCRIPTOR UsbHubDescriptor;
        USB_30_HUB_DESCRIPTOR Usb30HubDescriptor;
    } u;
};

// The union gives access to the flags one by one or, through ul, as a whole 32-bit word.
union USB_PORT_PROPERTIES {
    ULONG ul;
    struct {
        ULONG PortIsUserConnectable : 1;
        ULONG PortIsDebugCapable : 1;
        ULONG PortHasMultipleCompanions : 1;
        ULONG PortConnectorIsTypeC : 1;
        ULONG ReservedMBZ : 28;
    };
};

// The name at the end is of variable length and the array reserves just its first character.
// ActualLength carries the byte count of the full answer.
struct USB_PORT_CONNECTOR_PROPERTIES {
    ULONG ConnectionIndex;
    ULONG ActualLength;
    USB_PORT_PROPERTIES UsbPortProperties;
    USHORT CompanionIndex;
    USHORT CompanionPortNumber;
    WCHAR CompanionHubSymbolicLinkName[1];
};

struct USB_DEVICE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
};

struct USB_ENDPOINT_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize;
    UCHAR bInterval;
};

struct USB_PIPE_INFO {
    USB_ENDPOINT_DESCRIPTOR EndpointDescriptor;
    ULONG ScheduleOffset;
};

// PipeList is the start of a variable-length list. An answer without pipes ends at its offset, so
// sizeof is larger than such an answer by one USB_PIPE_INFO.
struct USB_NODE_CONNECTION_INFORMATION_EX {
    ULONG ConnectionIndex;
    USB_DEVICE_DESCRIPTOR DeviceDescriptor;
    UCHAR CurrentConfigurationValue;
    UCHAR Speed;
    BOOLEAN DeviceIsHub;
    USHORT DeviceAddress;
    ULONG NumberOfOpenPipes;
    USB_CONNECTION_STATUS ConnectionStatus;
    USB_PIPE_INFO PipeList[1];
};

union USB_PROTOCOLS {
    ULONG ul;
    struct {
        ULONG Usb110 : 1;
        ULONG Usb200 : 1;
        ULONG Usb300 : 1;
        ULONG ReservedMBZ : 29;
    };
};

union USB_NODE_CONNECTION_INFORMATION_EX_V2_FLAGS {
    ULONG ul;
    struct {
        ULONG DeviceIsOperatingAtSuperSpeedOrHigher : 1;
        ULONG DeviceIsSuperSpeedCapableOrHigher : 1;
        ULONG DeviceIsOperatingAtSuperSpeedPlusOrHigher : 1;
        ULONG DeviceIsSuperSpeedPlusCapableOrHigher : 1;
        ULONG ReservedMBZ : 28;
    };
};

// Used in both directions: the caller fills in the index, Length and the protocols it knows, and
// the answer comes back in the same layout.
struct USB_NODE_CONNECTION_INFORMATION_EX_V2 {
    ULONG ConnectionIndex;
    ULONG Length;
    USB_PROTOCOLS SupportedUsbProtocols;
    USB_NODE_CONNECTION_INFORMATION_EX_V2_FLAGS Flags;
};

#pragma pack(pop)

// A change of packing or field width stops the build here instead of silently shifting fields in a
// caller's buffer.
static_assert(sizeof(USB_HUB_DESCRIPTOR) == 71 && sizeof(USB_NODE_INFORMATION) == 76);
static_assert(sizeof(USB_HUB_INFORMATION_EX) == 77 && sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2) == 16);
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);

#endif
