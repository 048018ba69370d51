#pragma once

#ifndef _WIN32

#include "winapi/com/Com.h"
#include "winapi/wmi/WmiValue.h"

#include <optional>
#include <string>
#include <vector>

namespace winapi::wmi {

// The disk classes of ROOT\CIMV2 from the storage stand-in's live state, so that what a
// partitioning tool just did shows at once: Win32_DiskDrive (every present drive),
// Win32_DiskPartition (decoded from each drive's own partition table), Win32_LogicalDisk
// (every volume with a drive letter) and the two associations between them.
class StorageClasses {
public:
    // The class's objects; nothing when the class is not one of the three.
    static std::optional<std::vector<WmiRow>> Rows(const std::string& className);

    // "ASSOCIATORS OF {Class.Key='value'} WHERE AssocClass=Association [ResultClass=Class]",
    // the value as written between the quotes.
    struct AssociatorsQuery {
        std::string sourceClass;
        std::string keyProperty;
        std::string keyValue;
        std::string associationClass;
        std::string resultClass; // empty for any
    };
    static std::optional<AssociatorsQuery> ParseAssociators(const std::string& text);

    struct Associated {
        HRESULT result = S_OK;
        std::string className; // of the rows
        std::vector<WmiRow> rows;
    };
    // WBEM_E_INVALID_CLASS for an association the stand-in does not know, WBEM_E_NOT_FOUND
    // when the source object does not exist.
    static Associated Associators(const AssociatorsQuery& query);
};

} // namespace winapi::wmi

#endif
