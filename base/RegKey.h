#pragma once
// A registry key that is closed when its scope ends.
#include <windows.h>

#include <string>

// HKLM keys that the product's other programs share (the report queue, the
// product key, the uninstall entry) live in the 32-bit registry view: the
// shipped program is 32-bit, and a 64-bit build must read and write the same
// keys. Added to the access mask of every open or create of such a key.
constexpr REGSAM kSharedKeyView = KEY_WOW64_32KEY;

class CRegKey {
public:
    CRegKey() = default;
    // Opens `path` below `parent`; Get() is null when that fails.
    CRegKey(HKEY parent, const std::wstring& path, REGSAM access)
    {
        if (RegOpenKeyExW(parent, path.c_str(), 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~CRegKey()
    {
        if (key_) RegCloseKey(key_);
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // Where a Reg*KeyEx call puts the key it opens or creates.
    HKEY* Receive() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};
