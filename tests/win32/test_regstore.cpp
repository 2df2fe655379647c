// SPDX-License-Identifier: MIT
// The Windows settings store against the real registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>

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
        if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                         &kind, data, &bytes) != ERROR_SUCCESS) {
            return L"<missing>";
        }
        if (type != nullptr) *type = kind;
        return std::wstring(data, bytes / sizeof(wchar_t)).c_str();
    }

    // Stores a value of any type, as another program would.
    static void put(const std::wstring& name, DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void putText(const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ) {
        put(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // The value's type and bytes, exactly.
    static std::pair<DWORD, std::string> bytesOf(const std::wstring& name) {
        std::string data(65536, '\0');
        DWORD bytes = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                         &type, data.data(), &bytes) != ERROR_SUCCESS) {
            return {REG_NONE, "<missing>"};
        }
        data.resize(bytes);
        return {type, data};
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

// Values others wrote in types this program does not write: REG_EXPAND_SZ reads as its text, the
// rest as missing, and a "Close" without edits leaves every one exactly as it was, whatever the
// type of "list".
TEST_F(RegistryStore, EveryValueSurvivesACloseWithoutEdits) {
    const DWORD number = 7;
    const wchar_t multi[] = L"C:\\one.exe\0C:\\two.exe\0";
    const unsigned char binary[] = {1, 2, 3};
    struct Case {
        const char* what;
        std::function<void()> putList;
        std::vector<std::string> names;    // what the menu reads
        std::vector<std::string> notText;  // what the start-up report names
    };
    const Case cases[] = {
        {"a REG_SZ list",
         [] { putText(L"list", L"Sz,Expand,Multi,Dword,Binary,Missing"); },
         {"Sz", "Expand", "Multi", "Dword", "Binary", "Missing"},
         {"\"Multi\" (REG_MULTI_SZ)", "\"Dword\" (REG_DWORD)", "\"Binary\" (REG_BINARY)"}},
        {"a REG_EXPAND_SZ list",
         [] { putText(L"list", L"Sz,Expand", REG_EXPAND_SZ); },
         {"Sz", "Expand"},
         {}},
        {"a REG_MULTI_SZ list",
         [&] { put(L"list", REG_MULTI_SZ, multi, sizeof multi); },
         {},
         {"\"list\" (REG_MULTI_SZ)"}},
        {"a REG_DWORD list",
         [&] { put(L"list", REG_DWORD, &number, sizeof number); },
         {},
         {"\"list\" (REG_DWORD)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        c.putList();
        putText(L"Sz", L"C:\\Windows\\notepad.exe");
        putText(L"Expand", L"%SystemRoot%\\notepad.exe", REG_EXPAND_SZ);
        put(L"Multi", REG_MULTI_SZ, multi, sizeof multi);
        put(L"Dword", REG_DWORD, &number, sizeof number);
        put(L"Binary", REG_BINARY, binary, sizeof binary);
        std::map<std::wstring, std::pair<DWORD, std::string>> before;
        for (const wchar_t* name : {L"list", L"Sz", L"Expand", L"Multi", L"Dword", L"Binary"}) {
            before[name] = bytesOf(name);
        }
        RegistrySettingsStore fresh;
        EntryTable table(text);
        std::vector<std::string> names;
        readEntries(fresh, table, [&](const std::string& n, std::size_t) { names.push_back(n); });
        EXPECT_EQ(names, c.names);
        const auto report = fresh.readReport();
        EXPECT_EQ(report.empty(), c.notText.empty()) << report;
        for (const auto& value : c.notText) {
            EXPECT_NE(report.find(value), std::string::npos) << report;
        }
        if (table.contains("Expand")) {
            EXPECT_EQ(table.pathOf("Expand"), "%SystemRoot%\\notepad.exe") << "read as its text";
        }
        ASSERT_TRUE(writeEntries(fresh, table, names));
        for (const auto& [name, value] : before) {
            EXPECT_EQ(bytesOf(name), value) << narrow(name);
        }
        EXPECT_EQ(bytesOf(L"Missing").second, "<missing>") << "no empty value is made";
    }
}

// A changed value keeps its type; one that is not text is never written over, and the save
// stops there, before "list".
TEST_F(RegistryStore, AChangeKeepsTheTypeAndNeverOverwritesWhatIsNotText) {
    putText(L"list", L"Expand");
    putText(L"Expand", L"%SystemRoot%\\notepad.exe", REG_EXPAND_SZ);
    const DWORD number = 7;
    put(L"Taken", REG_DWORD, &number, sizeof number);
    RegistrySettingsStore fresh;
    EntryTable table(text);
    readEntries(fresh, table, [](const std::string&, std::size_t) {});
    table.remove("Expand");
    table.add("%SystemRoot%\\regedit.exe", "Expand");
    ASSERT_TRUE(writeEntries(fresh, table, {"Expand"}));
    EXPECT_EQ(raw(L"Expand"), L"%SystemRoot%\\regedit.exe");
    EXPECT_EQ(bytesOf(L"Expand").first, static_cast<DWORD>(REG_EXPAND_SZ));

    table.add("C:\\taken.exe", "Taken");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeEntries(fresh, table, {"Expand", "Taken"}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not text"), std::string::npos);
    EXPECT_EQ(bytesOf(L"Taken").first, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(raw(L"list"), L"Expand") << "the list still names only what the store holds";
}

// A name the registry refuses: the save stops at it, so "list" still names the entries the
// store holds, an entry deleted in that session among them.
TEST_F(RegistryStore, AFailedWriteLeavesTheListUntouched) {
    putText(L"list", L"Keep,Gone");
    putText(L"Keep", L"C:\\keep.exe");
    putText(L"Gone", L"C:\\gone.exe");
    RegistrySettingsStore fresh;
    EntryTable table(text);
    readEntries(fresh, table, [](const std::string&, std::size_t) {});
    table.remove("Gone");
    const std::string tooLong(16384, 'n');
    table.add("C:\\long.exe", tooLong);
    table.add("C:\\new.exe", "New");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeEntries(fresh, table, {"Keep", tooLong, "New"}));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(raw(L"list"), L"Keep,Gone");
    EXPECT_EQ(raw(L"Gone"), L"C:\\gone.exe");
    EXPECT_EQ(raw(L"New"), L"<missing>") << "nothing after the failure is written";
}

}  // namespace
}  // namespace orvanto::win32
