/*
 * Turns a system error code into its English text for builds other than Windows; on Windows the
 * whole body is compiled out. FormatMessageA and FormatMessageW both forward to one template,
 * Format, and differ only in how they convert the text to their character type. Format checks the
 * flags, has Find search a constant table by binary search, and writes the result to the caller's
 * buffer or to a newly allocated block. Failures return 0 and leave the reason in the last error.
 * The table is the only shared state and never changes, and a compile-time check keeps it in the
 * order the search needs.
 */
#include "winapi/base/FormatMessage.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/base/MemoryApi.h"
#include "winapi/storage/StorageErrors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

// One row of the table. The text is a view of a string literal, so it stays valid for the whole
// run. It is stored without a line ending, because Format appends that, and placeholders such as
// %1 come out exactly as written.
struct SystemText {
    DWORD code;
    std::string_view text;
};

// Windows's texts for the codes the stand-in sets (its file calls among them) and the imaging
// library maps, sorted by code for the look-up.
constexpr std::array systemTexts {
    SystemText { ERROR_SUCCESS, "The operation completed successfully." },
    SystemText { ERROR_INVALID_FUNCTION, "Incorrect function." },
    SystemText { ERROR_FILE_NOT_FOUND, "The system cannot find the file specified." },
    SystemText { ERROR_PATH_NOT_FOUND, "The system cannot find the path specified." },
    SystemText { ERROR_ACCESS_DENIED, "Access is denied." },
    SystemText { ERROR_INVALID_HANDLE, "The handle is invalid." },
    SystemText { ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command." },
    SystemText { ERROR_BAD_ENVIRONMENT, "The environment is incorrect." },
    SystemText { ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format." },
    SystemText { ERROR_INVALID_DATA, "The data is invalid." },
    SystemText { ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation." },
    SystemText { ERROR_INVALID_DRIVE, "The system cannot find the drive specified." },
    SystemText { ERROR_WRITE_PROTECT, "The media is write protected." },
    SystemText { ERROR_NOT_READY, "The device is not ready." },
    SystemText { ERROR_CRC, "Data error (cyclic redundancy check)." },
    SystemText { ERROR_SECTOR_NOT_FOUND, "The drive cannot find the sector requested." },
    SystemText { ERROR_WRITE_FAULT, "The system cannot write to the specified device." },
    SystemText { ERROR_READ_FAULT, "The system cannot read from the specified device." },
    SystemText { ERROR_GEN_FAILURE, "A device attached to the system is not functioning." },
    SystemText { ERROR_SHARING_VIOLATION,
                 "The process cannot access the file because it is being used by another process." },
    SystemText { ERROR_LOCK_VIOLATION,
                 "The process cannot access the file because another process has locked a portion of the file." },
    SystemText { ERROR_HANDLE_EOF, "Reached the end of the file." },
    SystemText { ERROR_HANDLE_DISK_FULL, "The disk is full." },
    SystemText { ERROR_NOT_SUPPORTED, "The request is not supported." },
    SystemText { ERROR_BAD_NETPATH, "The network path was not found." },
    SystemText { ERROR_NETWORK_BUSY, "The network is busy." },
    SystemText { ERROR_NETNAME_DELETED, "The specified network name is no longer available." },
    SystemText { ERROR_NETWORK_ACCESS_DENIED, "Network access is denied." },
    SystemText { ERROR_BAD_NET_NAME, "The network name cannot be found." },
    SystemText { ERROR_FILE_EXISTS, "The file exists." },
    SystemText { ERROR_ALREADY_ASSIGNED, "The local device name is already in use." },
    SystemText { ERROR_INVALID_PASSWORD, "The specified network password is not correct." },
    SystemText { ERROR_INVALID_PARAMETER, "The parameter is incorrect." },
    SystemText { ERROR_BROKEN_PIPE, "The pipe has been ended." },
    SystemText { ERROR_DISK_FULL, "There is not enough space on the disk." },
    SystemText { ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system." },
    SystemText { ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired." },
    SystemText { ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small." },
    SystemText { ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect." },
    SystemText { ERROR_MOD_NOT_FOUND, "The specified module could not be found." },
    SystemText { ERROR_PROC_NOT_FOUND, "The specified procedure could not be found." },
    SystemText { ERROR_NEGATIVE_SEEK,
                 "An attempt was made to move the file pointer before the beginning of the file." },
    SystemText { ERROR_DIR_NOT_EMPTY, "The directory is not empty." },
    SystemText { ERROR_BUSY, "The requested resource is in use." },
    SystemText { ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists." },
    SystemText { ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application." },
    SystemText { ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered." },
    SystemText { ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long." },
    SystemText { ERROR_MORE_DATA, "More data is available." },
    SystemText { ERROR_WAIT_TIMEOUT, "The wait operation timed out." },
    SystemText { ERROR_NO_MORE_ITEMS, "No more data is available." },
    SystemText { ERROR_MR_MID_NOT_FOUND,
                 "The system cannot find message text for message number 0x%1 in the "
                 "message file for %2." },
    SystemText { ERROR_OPERATION_ABORTED,
                 "The I/O operation has been aborted because of either a thread exit or an application request." },
    SystemText { ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state." },
    SystemText { ERROR_IO_PENDING, "Overlapped I/O operation is in progress." },
    SystemText { ERROR_NOACCESS, "Invalid access to memory location." },
    SystemText { ERROR_CANTOPEN, "The configuration registry key could not be opened." },
    SystemText { ERROR_CANTREAD, "The configuration registry key could not be read." },
    SystemText { ERROR_CANTWRITE, "The configuration registry key could not be written." },
    SystemText { ERROR_REGISTRY_CORRUPT,
                 "The registry is corrupted. The structure of one of the files containing registry data is "
                 "corrupted, or the system's memory image of the file is corrupted, or the file could not be "
                 "recovered because the alternate copy or log was absent or corrupted." },
    SystemText { ERROR_REGISTRY_IO_FAILED,
                 "An I/O operation initiated by the registry failed unrecoverably. The registry could not read "
                 "in, or write out, or flush, one of the files that contain the system's image of the registry." },
    SystemText { ERROR_KEY_DELETED,
                 "Illegal operation attempted on a registry key that has been marked for "
                 "deletion." },
    // The stand-in's ERROR_NOT_DOS_DISK carries this number.
    SystemText { ERROR_NOT_DOS_DISK, "The media in the drive may have changed." },
    SystemText { ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error." },
    SystemText { ERROR_DEVICE_NOT_CONNECTED, "The device is not connected." },
    SystemText { ERROR_NOT_FOUND, "Element not found." },
    SystemText { ERROR_BAD_DEVICE, "The specified device name is invalid." },
    SystemText { ERROR_DEVICE_ALREADY_REMEMBERED,
                 "The local device name has a remembered connection to another network resource." },
    SystemText { ERROR_NO_NET_OR_BAD_PATH,
                 "The network path was either typed incorrectly, does not exist, or the network provider is not "
                 "currently available. Please try retyping the path or contact your network administrator." },
    SystemText { ERROR_BAD_PROVIDER, "The specified network provider name is invalid." },
    SystemText { ERROR_EXTENDED_ERROR, "An extended error has occurred." },
    SystemText { ERROR_SESSION_CREDENTIAL_CONFLICT,
                 "Multiple connections to a server or shared resource by the same user, using more than one user "
                 "name, are not allowed. Disconnect all previous connections to the server or shared resource and "
                 "try again." },
    SystemText { ERROR_CANCELLED, "The operation was canceled by the user." },
    SystemText { ERROR_NETWORK_UNREACHABLE,
                 "The network location cannot be reached. For information about "
                 "network troubleshooting, see Windows Help." },
    SystemText { ERROR_REQUEST_ABORTED, "The request was aborted." },
    SystemText { ERROR_NOT_ALL_ASSIGNED, "Not all privileges or groups referenced are assigned to the caller." },
    SystemText { ERROR_NO_SUCH_PRIVILEGE, "A specified privilege does not exist." },
    SystemText { ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client." },
    SystemText { ERROR_LOGON_FAILURE, "The user name or password is incorrect." },
    SystemText { ERROR_FILE_CORRUPT, "The file or directory is corrupted and unreadable." },
    SystemText { ERROR_TIMEOUT, "This operation returned because the timeout period expired." },
    SystemText { ERROR_INSTALL_TEMP_UNWRITABLE,
                 "The Temp folder is on a drive that is full or is inaccessible. Free up space on the drive or "
                 "verify that you have write permission on the Temp folder." },
    SystemText { RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable." },
    SystemText { ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section." },
    SystemText { ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file." },
    SystemText { ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file." },
    SystemText { ERROR_NOT_CONNECTED, "This network connection does not exist." },
    // TRUST_E_NOSIGNATURE, which the DISM stand-in gives for a driver package without its catalogue.
    SystemText { 0x800B0100u, "No signature was present in the subject." },
};

// Evaluated by the compiler for the assertion below, so a misplaced row stops the build instead of
// making some look-ups fail at run time.
constexpr bool SortedByCode()
{
    // Starts at 1 because each row is compared with the one before it. Using >= also rejects equal
    // codes, so two constants with the same number cannot both have a row. Codes compare as
    // unsigned, which puts 0x800B0100 after all the plain Win32 codes.
    for (std::size_t i = 1; i < systemTexts.size(); ++i)
        if (systemTexts[i - 1].code >= systemTexts[i].code)
            return false;
    return true;
}
static_assert(SortedByCode(), "the look-up needs the system texts sorted by code");

// A Win32 error wrapped as an HRESULT (severity failure, FACILITY_WIN32).
constexpr DWORD Win32FacilityMask = 0xFFFF0000u;
// Compared with the upper 16 bits only: 0x80070005 qualifies, while 0x800B0100 has a different
// facility and is looked up as it stands.
constexpr DWORD Win32FacilityFailure = 0x80070000u;

// Returns the table row for a code, or null when there is none. The pointer refers to the constant
// table, so nobody has to free it.
const SystemText* Find(DWORD code)
{
    // Keeps the low 16 bits of a wrapped error, so 0x80070005 becomes 5 and finds the same row as
    // ERROR_ACCESS_DENIED. Other values keep all their bits, otherwise an unrelated HRESULT could
    // pick up the text of a Win32 code.
    if ((code & Win32FacilityMask) == Win32FacilityFailure)
        code &= 0xFFFFu;
    // Finds the first row whose code is not below the wanted one, which is correct only while the
    // table stays sorted.
    auto it = std::lower_bound(systemTexts.begin(), systemTexts.end(), code, [](const SystemText& entry, DWORD wanted) {
        return entry.code < wanted;
    });
    // For a code missing from the table the search stops at the next higher row or at the end, so
    // both the end and the exact code are checked before a row is returned.
    return it != systemTexts.end() && it->code == code ? &*it : nullptr;
}

// Shared body of the two public functions. Char is the output character type and convert turns the
// narrow text into a string of that type. Sizes and the result count characters, not bytes; only
// the allocation multiplies by sizeof(Char).
template <class Char, class Convert>
DWORD Format(DWORD flags, DWORD messageId, Char* buffer, DWORD size, Convert convert)
{
    // Asking for a string or module source fails even when the system source is requested too, as
    // there is no fallback from one to the other. The remaining flags are accepted without effect,
    // apart from the allocation flag. A null buffer is refused in both modes, because with
    // allocation it is the address that receives the pointer.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE))
        || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const SystemText* found = Find(messageId);
    // Checked before any allocation or write, so an unknown code leaves the caller's buffer and
    // pointer untouched.
    if (!found) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // The line ending is added before measuring, so it counts towards the length. "Access is
    // denied." has 17 characters and gives a length of 19. The view is copied into a std::string
    // first because it cannot be joined to a literal directly.
    const std::basic_string<Char> text = convert(std::string(found->text) + "\r\n");
    const DWORD length = static_cast<DWORD>(text.size());
    // Stays the caller's buffer unless the allocation branch below redirects it, so the copy at
    // the end serves both modes.
    Char* target = buffer;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // Here size is a minimum and not a limit. For a length of 19, a size of 0 allocates 20
        // characters and a size of 64 allocates 64. The extra one is for the terminator.
        const SIZE_T chars = std::max<SIZE_T>(length + 1, size);
        target = static_cast<Char*>(LocalAlloc(LMEM_FIXED, chars * sizeof(Char)));
        // The caller's pointer is written only after this check, so a failed allocation does not
        // change it. On success the block belongs to the caller.
        if (!target) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<Char**>(buffer) = target;
    } else if (size < length + 1) {
        // Reached when the text and its terminator do not fit: a length of 19 needs a size of at
        // least 20. Nothing is cut short or partly written.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Both branches above have ensured room for length + 1 characters, so neither the copy nor the
    // terminator after it can run past the end.
    std::copy(text.begin(), text.end(), target);
    target[length] = Char(0);
    // The terminator is left out of the count. As every text carries at least its line ending, a
    // successful result is never 0 and cannot be mistaken for a failure.
    return length;
}

} // namespace

// The source, language and argument parameters are unnamed because nothing reads them; they keep
// the signature compatible with the Windows function.
DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*)
{
    // The text already has the right character type, so the conversion hands it on unchanged.
    return Format(flags, messageId, buffer, size, [](const std::string& text) {
        return text;
    });
}

// With allocation, buffer is really the address of an LPWSTR cast to LPWSTR, just as the narrow
// version takes the address of an LPSTR.
DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*)
{
    // The texts are ASCII.
    return Format(flags, messageId, buffer, size, [](const std::string& text) {
        // Widens one char to one wchar_t, so both versions return the same count for a code. A
        // table text with a character beyond ASCII would come out garbled here and would need a
        // real conversion.
        return std::wstring(text.begin(), text.end());
    });
}

#endif
