// SPDX-License-Identifier: MIT
// The Windows settings store against the real registry.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/regstore.h"
#include "platform/win32/utf.h"
#include "platform/win32/wintext.h"
#include "store/entrystore.h"

namespace orvanto::win32 {
namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\VB and VBA Program Settings\\Orvanto\\settings";

class RegistryStore : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\Orvanto");
    }
    // The value exactly as the registry holds it.
    static std::wstring raw(const std::wstring& name, DWORD* type = nullptr) {
        static wchar_t data[32768];
        DWORD bytes = sizeof data;
        DWORD kind = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name.c_str(), RRF_RT_ANY, &kind, data,
                         &bytes) != ERROR_SUCCESS) {
            return L"<missing>";
        }
        if (type != nullptr) *type = kind;
        return std::wstring(data, bytes / sizeof(wchar_t)).c_str();
    }

    WinText text;
    RegistrySettingsStore store;
};

TEST_F(RegistryStore, EntriesTakeTheClassicLayout) {
    EntryTable table(text);
    table.add("C:\\Windows\\notepad.exe", "Notepad");
    table.add("\"C:\\Program Files\\Calc\\calc.exe\" /x", "Calc ulator");
    ASSERT_TRUE(writeEntries(store, table, {"Notepad", "Calc ulator"}));
    DWORD type = 0;
    EXPECT_EQ(raw(L"list", &type), L"Notepad,Calc ulator");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw(L"Notepad"), L"C:\\Windows\\notepad.exe");
    EXPECT_EQ(raw(L"Calc ulator"), L"\"C:\\Program Files\\Calc\\calc.exe\" /x");
}

TEST_F(RegistryStore, KeysIgnoreCaseAndAnyNameRoundTrips) {
    const std::string names[] = {"  blanks  ",
                                 "   ",
                                 "Éclair",
                                 "日本語",
                                 "Привет 🚀",
                                 "a=b;[c]#",
                                 "שלום مرحبا",
                                 "Tom & Jerry\tand\ttabs",
                                 std::string(10000, 'n')};
    for (const auto& name : names) {
        store.set("Orvanto", "settings", name, "path of " + name);
    }
    ASSERT_TRUE(store.commit());
    for (const auto& name : names) {
        EXPECT_EQ(raw(widen(name)), widen("path of " + name)) << name;
        EXPECT_EQ(store.get("ORVANTO", "Settings", text.foldCase(name), ""), "path of " + name)
            << name;
    }
    EXPECT_EQ(store.get("Orvanto", "settings", "missing", "fallback"), "fallback");
    EXPECT_EQ(store.get("Nobody", "settings", "list", "fallback"), "fallback");
}

TEST_F(RegistryStore, AValueOfAnotherTypeReadsAsTheDefault) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 7;
    RegSetValueExW(key, L"list", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    RegCloseKey(key);
    EXPECT_EQ(store.get("Orvanto", "settings", "list", "fallback"), "fallback");
}

TEST_F(RegistryStore, AValueOfAMegabyteReadsWhole) {
    const std::string big(1 << 20, 'p');
    store.set("Orvanto", "settings", "Big", big);
    ASSERT_TRUE(store.commit());
    EXPECT_EQ(store.get("Orvanto", "settings", "big", ""), big);
}

}  // namespace
}  // namespace orvanto::win32
