#include "winapi/setupapi/CfgMgr32.h"

#ifndef _WIN32

#include "winapi/setupapi/DeviceTree.h"

#include <cstring>

using winapi::setupapi::DeviceTree;

CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST device, ULONG flags)
{
    if (!parent)
        return CR_INVALID_POINTER;
    *parent = 0;
    if (flags)
        return CR_INVALID_FLAG;
    const auto node = DeviceTree::Find(device);
    if (!node)
        return CR_INVALID_DEVNODE;
    if (!node->parent)
        return CR_NO_SUCH_DEVNODE;
    *parent = *node->parent;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDA(DEVINST device, LPSTR buffer, ULONG bufferLength, ULONG flags)
{
    if (!buffer)
        return CR_INVALID_POINTER;
    if (flags)
        return CR_INVALID_FLAG;
    const auto node = DeviceTree::Find(device);
    if (!node)
        return CR_INVALID_DEVNODE;
    if (node->instanceId.size() + 1 > bufferLength)
        return CR_BUFFER_SMALL;
    std::memcpy(buffer, node->instanceId.c_str(), node->instanceId.size() + 1);
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST device, ULONG flags)
{
    if (!length)
        return CR_INVALID_POINTER;
    if (flags)
        return CR_INVALID_FLAG;
    const auto node = DeviceTree::Find(device);
    if (!node)
        return CR_INVALID_DEVNODE;
    *length = static_cast<ULONG>(node->instanceId.size());
    return CR_SUCCESS;
}

#endif
