// SPDX-License-Identifier: MIT
#include "win32/winsingleinstance.h"

#include <utility>

namespace orvanto::win32 {

namespace {

// The record is written once the window is there and wiped before the section goes; the window
// field is written last and read first, whole, so that a reader never sees half of it.
void storeWindow(RunningCopyRecord* record, HWND window) {
    InterlockedExchange64(reinterpret_cast<volatile LONG64*>(&record->window),
                          static_cast<LONG64>(reinterpret_cast<std::uintptr_t>(window)));
}

}  // namespace

HWND publishedRunningCopy(DWORD* processId) {
    HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, WinSingleInstance::kRecordSection);
    if (section == nullptr) return nullptr;
    // A section smaller than the record cannot be mapped at its size: nothing is read past it.
    const auto* record = static_cast<const volatile RunningCopyRecord*>(
        MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(RunningCopyRecord)));
    CloseHandle(section);
    if (record == nullptr) return nullptr;
    // An aligned 64-bit read is whole on x64; the view is read-only, so no interlocked call.
    const std::uint64_t value = record->window;
    const DWORD published = record->processId;
    UnmapViewOfFile(const_cast<RunningCopyRecord*>(record));

    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    if (window == nullptr || published == 0 || !IsWindow(window)) return nullptr;
    DWORD owner = 0;
    if (GetWindowThreadProcessId(window, &owner) == 0 || owner != published) return nullptr;
    wchar_t name[64] = {};
    if (GetClassNameW(window, name, 64) == 0 || lstrcmpW(name, MainWindow::kClassName) != 0) {
        return nullptr;
    }
    if (processId != nullptr) *processId = owner;
    return window;
}

WinSingleInstance::~WinSingleInstance() {
    release();
}

bool WinSingleInstance::claim(platform::HandOver request) {
    const UINT message = RegisterWindowMessageW(MainWindow::kSecondCopyMessage);
    const ULONGLONG deadline = GetTickCount64() + kAnswerWithinMs;
    for (;;) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, MainWindow::kInstanceMutex);
        if (mutex == nullptr) return true;  // cannot tell: run rather than not at all
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            mutex_ = mutex;
            // Without its record a later copy finds no window and says so, rather than start a
            // second icon: the mutex stays either way.
            publish();
            return true;
        }
        CloseHandle(mutex);
        // The other copy lives; its window may not be published yet, or it may be ending (then
        // the mutex goes and the next round claims it).
        DWORD runningId = 0;
        if (HWND running = publishedRunningCopy(&runningId)) {
            // The user started this copy: the one that answers may bring its window forward.
            AllowSetForegroundWindow(runningId);
            // Found late, it may still be starting: it gets the whole time to answer.
            DWORD_PTR ignored = 0;
            handedOver_ = SendMessageTimeoutW(
                              running, message,
                              request == platform::HandOver::OpenMenu ? MainWindow::kOpenMenu
                                                                      : MainWindow::kHandOver,
                              0, SMTO_NORMAL | SMTO_ABORTIFHUNG, kAnswerWithinMs, &ignored) != 0;
            return false;
        }
        if (GetTickCount64() >= deadline) return false;
        Sleep(50);
    }
}

bool WinSingleInstance::publish() {
    // Created only while this copy holds the mutex. A section that exists already is one that a
    // reader still holds from the copy before, which wiped its record when it went: this copy
    // writes its own there.
    section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  sizeof(RunningCopyRecord), kRecordSection);
    if (section_ == nullptr) return false;
    record_ = static_cast<RunningCopyRecord*>(
        MapViewOfFile(section_, FILE_MAP_WRITE, 0, 0, sizeof(RunningCopyRecord)));
    if (record_ == nullptr) return false;
    storeWindow(record_, nullptr);
    record_->processId = GetCurrentProcessId();
    return true;
}

void WinSingleInstance::attach(MainWindow& window) {
    window_ = &window;
    if (record_ != nullptr) storeWindow(record_, window.hwnd());
}

void WinSingleInstance::setHandOverHandler(HandOverHandler handler) {
    if (window_ != nullptr) window_->onSecondCopy = std::move(handler);
}

void WinSingleInstance::release() {
    if (record_ != nullptr) {
        storeWindow(record_, nullptr);  // a reader that still holds the section finds no one
        UnmapViewOfFile(record_);
        record_ = nullptr;
    }
    if (section_ != nullptr) CloseHandle(std::exchange(section_, nullptr));
    if (mutex_ != nullptr) CloseHandle(std::exchange(mutex_, nullptr));
}

}  // namespace orvanto::win32
