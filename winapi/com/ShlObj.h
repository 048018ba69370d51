#pragma once

// The shell link object: a Windows shortcut (.lnk) built through IShellLinkW and saved
// through IPersistFile.
#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else

#include "winapi/com/Com.h"
#include "winapi/com/OleAuto.h"

using LPCOLESTR = const OLECHAR*;
struct WIN32_FIND_DATAW;
struct ITEMIDLIST;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkW;
extern const IID IID_IPersistFile;

struct IShellLinkW : IUnknown {
    virtual HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) = 0;
    virtual HRESULT GetIDList(PIDLIST_ABSOLUTE* list) = 0;
    virtual HRESULT SetIDList(PCIDLIST_ABSOLUTE list) = 0;
    virtual HRESULT GetDescription(LPWSTR name, int size) = 0;
    virtual HRESULT SetDescription(LPCWSTR name) = 0;
    virtual HRESULT GetWorkingDirectory(LPWSTR dir, int size) = 0;
    virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
    virtual HRESULT GetArguments(LPWSTR args, int size) = 0;
    virtual HRESULT SetArguments(LPCWSTR args) = 0;
    virtual HRESULT GetHotkey(WORD* hotkey) = 0;
    virtual HRESULT SetHotkey(WORD hotkey) = 0;
    virtual HRESULT GetShowCmd(int* showCmd) = 0;
    virtual HRESULT SetShowCmd(int showCmd) = 0;
    virtual HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) = 0;
    virtual HRESULT SetIconLocation(LPCWSTR iconPath, int icon) = 0;
    virtual HRESULT SetRelativePath(LPCWSTR path, DWORD reserved) = 0;
    virtual HRESULT Resolve(HWND window, DWORD flags) = 0;
    virtual HRESULT SetPath(LPCWSTR file) = 0;
};

struct IPersistFile : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(LPCOLESTR fileName) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* fileName) = 0;
};

namespace winapi::com {
// A new, empty shell link, for CoCreateInstance.
IUnknown* CreateShellLink();
} // namespace winapi::com

#endif
