// SPDX-License-Identifier: MIT
#include "win32/shortcut.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <vector>

namespace orvanto::win32 {

namespace {

// COM, loaded on the first shortcut read rather than at every start of the program.
struct Com {
    // Each stays null if the library or the function is not found; get() hands out the table only
    // when all three are there.
    decltype(&CoInitializeEx) initialize = nullptr;
    decltype(&CoUninitialize) uninitialize = nullptr;
    decltype(&CoCreateInstance) createInstance = nullptr;

    static const Com* get() {
        // Loaded once, at the first call, and a failed load is not tried again. The library is
        // never freed, so the pointers stay good for the life of the program.
        static const Com com = [] {
            Com loaded;
            if (HMODULE ole = LoadLibraryW(L"ole32.dll")) {
                loaded.initialize = reinterpret_cast<decltype(&CoInitializeEx)>(
                    reinterpret_cast<void*>(GetProcAddress(ole, "CoInitializeEx")));
                loaded.uninitialize = reinterpret_cast<decltype(&CoUninitialize)>(
                    reinterpret_cast<void*>(GetProcAddress(ole, "CoUninitialize")));
                loaded.createInstance = reinterpret_cast<decltype(&CoCreateInstance)>(
                    reinterpret_cast<void*>(GetProcAddress(ole, "CoCreateInstance")));
            }
            return loaded;
        }();
        return com.initialize && com.uninitialize && com.createInstance ? &com : nullptr;
    }
};

// COM for this thread while it is needed; a thread that has it already keeps its own.
class ComScope {
public:
    explicit ComScope(const Com& com)
        : com_(com), result_(com.initialize(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        // Each successful initialize needs its own uninitialize, also when it returns S_FALSE
        // because the thread had COM already. When the thread has COM in another mode the call
        // fails, and there is nothing to undo.
        if (SUCCEEDED(result_)) com_.uninitialize();
    }

private:
    const Com& com_;
    HRESULT result_;
};

// An interface pointer, released when it goes.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Not copyable, because two owners would each call Release for a single reference.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Interface* operator->() const { return pointer_; }
    // Does not release a pointer already held, so it is to be used once, on an empty ComPtr.
    void** outVoid() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace

// Lets the shell's own link object load the file and asks it for path and arguments. Gives nothing
// if COM is missing, the file does not load or the link has no path.
std::optional<ShortcutTarget> readShortcut(const std::wstring& path) {
    const Com* com = Com::get();
    if (com == nullptr) return std::nullopt;
    // Declared before the interface pointers, so that it is destroyed after them: they must be
    // released while COM is still initialized.
    const ComScope scope(*com);
    ComPtr<IShellLinkW> link;
    if (FAILED(com->createInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   link.outVoid()))) {
        return std::nullopt;
    }
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.outVoid())) ||
        FAILED(file->Load(path.c_str(), STGM_READ))) {
        return std::nullopt;
    }
    ShortcutTarget target;
    std::vector<wchar_t> buffer(32768, L'\0');
    // The path as stored, environment variables and all, so the entry starts what it names.
    if (FAILED(
            link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, SLGP_RAWPATH)) ||
        buffer[0] == L'\0') {
        return std::nullopt;
    }
    target.path = buffer.data();
    // Cleared so that nothing of the path can be taken for arguments.
    buffer.assign(buffer.size(), L'\0');
    // Arguments are optional: if they cannot be read, the target is still returned with its path.
    if (SUCCEEDED(link->GetArguments(buffer.data(), static_cast<int>(buffer.size())))) {
        target.arguments = buffer.data();
    }
    return target;
}

}  // namespace orvanto::win32
