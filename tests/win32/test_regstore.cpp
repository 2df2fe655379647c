// SPDX-License-Identifier: MIT
// The Windows settings store against the real registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <thread>

#include "store/entrystore.h"
#include "support/saves.h"
#include "support/storescenarios.h"
#include "win32/regstore.h"
#include "win32/utf.h"
#include "win32/wintext.h"

namespace orvanto::win32 {
namespace {

// These tests drive the settings store against the current user's real registry hive, in a key
// tree that is deleted around each test. The usual path is to seed values with direct registry
// calls, read them into an EntryTable through a store, edit the table while noting the same edits
// in an EntryChanges, save through that store, and look at the result with direct registry calls
// again. Going round the store for seeding and checking means that a mistake it makes both when
// writing and when reading still shows. Whatever the user keeps under that tree is lost when the
// tests run.
constexpr wchar_t kSettingsKey[] = L"Software\\VB and VBA Program Settings\\Orvanto\\settings";

// Clearing before a test as well as after it means that values left by a run that was killed
// cannot reach the next one. The helpers are static, so lambdas without a capture can call them.
class RegistryStore : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        // The result is ignored because the tree is often not there, as on a first run. The delete
        // starts one level above kSettingsKey, so that key goes too and the next write has to
        // create it.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\Orvanto");
    }
    // The value exactly as the registry holds it.
    static std::wstring raw(const std::wstring& name, DWORD* type = nullptr) {
        // The buffer is static to keep 64 KB off the stack, so two threads must not call this at
        // once. A value that does not fit makes the call fail and reads as "<missing>", just like
        // an absent one.
        static wchar_t data[32768];
        DWORD bytes = sizeof data;
        DWORD kind = 0;
        // Without RRF_NOEXPAND a REG_EXPAND_SZ value would come back with %SystemRoot% already
        // replaced, and the checks on its stored text would fail.
        if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                         &kind, data, &bytes) != ERROR_SUCCESS) {
            return L"<missing>";
        }
        if (type != nullptr) *type = kind;
        // The byte count includes the terminator, so "ab" arrives as 6 bytes or three characters;
        // going through c_str() cuts at the first null and leaves "ab". Of a REG_MULTI_SZ value
        // this keeps the first string alone, which is why exact comparisons use bytesOf.
        return std::wstring(data, bytes / sizeof(wchar_t)).c_str();
    }

    // Stores a value of any type, as another program would.
    static void put(const std::wstring& name, DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        // Creating also opens a key that exists, so this works straight after clear(). A failed
        // ASSERT here leaves put but not the test that called it.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void putText(const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ) {
        // The size is in bytes and counts the terminator: "Expand" is 6 characters, so (6 + 1) * 2
        // = 14 bytes are stored.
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
        // Cutting the buffer to the size reported keeps embedded and closing nulls, so a
        // comparison also notices a terminator added or dropped.
        data.resize(bytes);
        return {type, data};
    }

    // "Close": the table saved with the user's changes.
    platform::SettingsStore::SaveResult close(RegistrySettingsStore& onto, const EntryTable& table,
                                              const EntryChanges& changes) {
        // Callers pass the same store that filled the table, so the save can work with what that
        // store has read.
        return saveEntries(onto, table, changes, text);
    }

    WinText text;
    RegistrySettingsStore store;
};

TEST_F(RegistryStore, EntriesTakeTheClassicLayout) {
    EntryTable table(text);
    table.add("Notepad", "C:\\Windows\\notepad.exe");
    // Added second but expected first in "list", which shows that the order comes from sorting and
    // not from insertion. The quotes and the argument in the path must be stored unchanged.
    table.add("Calc ulator", "\"C:\\Program Files\\Calc\\calc.exe\" /x");
    ASSERT_TRUE(test::saveTable(store, table, text).saved());
    DWORD type = 0;
    EXPECT_EQ(raw(L"list", &type), L"Calc ulator,Notepad") << "in the order the rows sort";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw(L"Notepad"), L"C:\\Windows\\notepad.exe");
    EXPECT_EQ(raw(L"Calc ulator"), L"\"C:\\Program Files\\Calc\\calc.exe\" /x");
}

TEST_F(RegistryStore, KeysIgnoreCaseAndAnyNameRoundTrips) {
    // The names cover blanks at the ends, a name of blanks alone, text outside ASCII including a
    // surrogate pair, and characters that mean something in INI files. The last, at 10000
    // characters, is long but still under the registry's limit of 16383 for a value name.
    const std::string names[] = {"  blanks  ",
                                 "   ",
                                 "Éclair",
                                 "日本語",
                                 "Привет 🚀",
                                 "a=b;[c]#",
                                 "שלום مرحبا",
                                 "Tom & Jerry\tand\ttabs",
                                 std::string(10000, 'n')};
    test::Values values;
    for (const auto& name : names) values.emplace_back(name, "path of " + name);
    ASSERT_TRUE(test::saveValues(store, values).saved());
    for (const auto& name : names) {
        EXPECT_EQ(raw(widen(name)), widen("path of " + name)) << name;
        // Application, section and name are all given in a different case from the one stored,
        // while the raw check above uses the exact name.
        EXPECT_EQ(store.get("ORVANTO", "Settings", text.foldCase(name), ""), "path of " + name)
            << name;
    }
    // The default must come back both when the value is absent from an existing key and, on the
    // next line, when the key itself is absent.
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
    // The number must not turn into the text "7".
    EXPECT_EQ(store.get("Orvanto", "settings", "list", "fallback"), "fallback");
}

TEST_F(RegistryStore, AValueOfAMegabyteReadsWhole) {
    // 1 << 20 is 1048576 characters, about 2 MB as UTF-16. That is far beyond the buffer in raw(),
    // so the check goes through the store.
    const std::string big(1 << 20, 'p');
    ASSERT_TRUE(test::saveValues(store, {{"Big", big}}).saved());
    EXPECT_EQ(store.get("Orvanto", "settings", "big", ""), big);
}

// Values others wrote in types this program does not write: REG_EXPAND_SZ reads as its text, the
// rest as missing, and a "Close" without edits leaves every one exactly as it was, whatever the
// type of "list". A listed name without any value gets the empty path its row shows.
TEST_F(RegistryStore, EveryValueSurvivesACloseWithoutEdits) {
    const DWORD number = 7;
    // The literal's own terminator follows the written \0 and gives the double null that ends a
    // REG_MULTI_SZ. sizeof counts both: 23 characters, 46 bytes.
    const wchar_t multi[] = L"C:\\one.exe\0C:\\two.exe\0";
    const unsigned char binary[] = {1, 2, 3};
    // One way of storing "list" and what reading it must give. putList runs inside the loop, after
    // clear(), since anything stored earlier would be wiped.
    struct Case {
        const char* what;
        std::function<void()> putList;
        std::vector<std::string> names;    // what the menu reads
        std::vector<std::string> notText;  // what the start-up report names
    };
    const Case cases[] = {
        {"a REG_SZ list",
         [] { putText(L"list", L"Binary,Dword,Expand,Missing,Multi,Sz"); },
         {"Binary", "Dword", "Expand", "Missing", "Multi", "Sz"},
         {"\"Multi\" (REG_MULTI_SZ)", "\"Dword\" (REG_DWORD)", "\"Binary\" (REG_BINARY)"}},
        {"a REG_EXPAND_SZ list",
         [] { putText(L"list", L"Expand,Sz", REG_EXPAND_SZ); },
         {"Expand", "Sz"},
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
        // Each case needs an empty key: the save in the first one creates "Missing", and the
        // "list" of one case must not be seen by the next.
        clear();
        c.putList();
        putText(L"Sz", L"C:\\Windows\\notepad.exe");
        putText(L"Expand", L"%SystemRoot%\\notepad.exe", REG_EXPAND_SZ);
        put(L"Multi", REG_MULTI_SZ, multi, sizeof multi);
        put(L"Dword", REG_DWORD, &number, sizeof number);
        put(L"Binary", REG_BINARY, binary, sizeof binary);
        // The snapshot is taken after all seeding and before the read. "Missing" is not in it,
        // because the save is expected to create that value.
        std::map<std::wstring, std::pair<DWORD, std::string>> before;
        for (const wchar_t* name : {L"list", L"Sz", L"Expand", L"Multi", L"Dword", L"Binary"}) {
            before[name] = bytesOf(name);
        }
        RegistrySettingsStore fresh;
        EntryTable table(text);
        std::vector<std::string> names;
        readEntries(fresh, table, [&](const std::string& n, std::size_t) { names.push_back(n); });
        EXPECT_EQ(names, c.names);
        const auto report = readReport(fresh.readProblems(), 0);
        // The REG_EXPAND_SZ list names just Expand and Sz, so its report must be empty although
        // Multi, Dword and Binary are in the key: values that "list" does not name are not
        // reported.
        EXPECT_EQ(report.empty(), c.notText.empty()) << report;
        for (const auto& value : c.notText) {
            EXPECT_NE(report.find(value), std::string::npos) << report;
        }
        // With a "list" that is not text the table stays empty, so there is no path to look up.
        if (table.contains("Expand")) {
            EXPECT_EQ(table.pathOf("Expand"), "%SystemRoot%\\notepad.exe") << "read as its text";
        }
        // The empty EntryChanges stands for a user who edited nothing.
        ASSERT_TRUE(close(fresh, table, EntryChanges(text)).saved());
        for (const auto& [name, value] : before) {
            EXPECT_EQ(bytesOf(name), value) << narrow(name);
        }
        if (table.contains("Missing")) {
            // An empty string differs from raw()'s "<missing>", so this proves that the value now
            // exists.
            EXPECT_EQ(raw(L"Missing"), L"");
        }
    }
}

// A changed value keeps its type; one that is not text is never written over, and the save
// stops there, before "list".
TEST_F(RegistryStore, AChangeKeepsTheTypeAndNeverOverwritesWhatIsNotText) {
    putText(L"list", L"Expand");
    putText(L"Expand", L"%SystemRoot%\\notepad.exe", REG_EXPAND_SZ);
    const DWORD number = 7;
    // "Taken" is in the key but not in "list", so reading does not bring it into the table and the
    // later add meets a value the user was not shown.
    put(L"Taken", REG_DWORD, &number, sizeof number);
    RegistrySettingsStore fresh;
    EntryTable table(text);
    readEntries(fresh, table, [](const std::string&, std::size_t) {});
    // Removing and adding again replaces the path in the table. The table does not tell the
    // EntryChanges about it, so the edit is noted there separately.
    table.remove("Expand");
    table.add("Expand", "%SystemRoot%\\regedit.exe");
    EntryChanges changes(text);
    changes.setPath("Expand");
    ASSERT_TRUE(close(fresh, table, changes).saved());
    EXPECT_EQ(raw(L"Expand"), L"%SystemRoot%\\regedit.exe");
    EXPECT_EQ(bytesOf(L"Expand").first, static_cast<DWORD>(REG_EXPAND_SZ));

    table.add("Taken", "C:\\taken.exe");
    changes.setPath("Taken");
    // The failure is expected to write to stderr; capturing it lets the test check the reason.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(close(fresh, table, changes).saved());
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
    EntryChanges changes(text);
    table.remove("Gone");
    changes.remove("Gone");
    // One character more than the 16383 the registry allows in a value name, so writing this entry
    // fails.
    const std::string tooLong(16384, 'n');
    table.add(tooLong, "C:\\long.exe");
    // "Zed" sorts after the long name and is noted after it too, so its absence at the end shows
    // that the save stopped at the failure.
    table.add("Zed", "C:\\zed.exe");
    changes.setPath(tooLong);
    changes.setPath("Zed");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(close(fresh, table, changes).saved());
    // The text is not checked, but the call is needed to end the capture, as googletest allows one
    // stderr capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(raw(L"list"), L"Keep,Gone");
    // Had the deletion been carried out before the failing write, "list" would name an entry whose
    // value is gone.
    EXPECT_EQ(raw(L"Gone"), L"C:\\gone.exe");
    EXPECT_EQ(raw(L"Zed"), L"<missing>") << "nothing after the failure is written";
}

TEST_F(RegistryStore, TwoCopiesAndAnotherToolKeepEveryNameEitherAdded) {
    // The shared scenario gets a way to make further stores, which play the copies, and a way to
    // delete a value by name behind their backs, which plays the other tool.
    test::checkTwoCopiesAndAnotherTool(
        [] { return std::make_unique<RegistrySettingsStore>(); },
        [](const std::string& name) {
            HKEY key = nullptr;
            // Opening instead of creating makes the step fail if the scenario has not stored
            // anything yet, and the delete below likewise fails if the value is not there.
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key),
                      ERROR_SUCCESS);
            EXPECT_EQ(RegDeleteValueW(key, widen(name).c_str()), ERROR_SUCCESS);
            RegCloseKey(key);
        },
        text);
}

// Everything deleted by another tool while the window shows the entries: "Close" writes every
// entry the user sees again, not only the one added.
TEST_F(RegistryStore, ValuesDeletedSinceTheReadAreWrittenAgain) {
    EntryTable seeded(text);
    for (int i = 0; i < 11; ++i)
        seeded.add("Tool " + std::to_string(i), "C:\\tool" + std::to_string(i) + ".exe");
    ASSERT_TRUE(test::saveTable(store, seeded, text).saved());
    RegistrySettingsStore fresh;
    EntryTable table(text);
    readEntries(fresh, table, [](const std::string&, std::size_t) {});
    // This must come after the read: the table and the store still hold the eleven entries while
    // the registry holds none.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\Orvanto");
    table.add("New", "C:\\new.exe");
    EntryChanges changes(text);
    // Just "New" is noted as changed, so the other eleven values can come back only if the save
    // notices that they are gone.
    changes.setPath("New");
    ASSERT_TRUE(close(fresh, table, changes).saved());
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(raw(widen("Tool " + std::to_string(i))),
                  widen("C:\\tool" + std::to_string(i) + ".exe"));
    }
    EXPECT_EQ(raw(L"New"), L"C:\\new.exe");
}

// A name that is not well-formed UTF-16 (a surrogate without its pair) cannot be shown as it
// is: it is left out of the table and said at start, and the list keeps it exactly, so that its
// value stays named.
TEST_F(RegistryStore, ANameThatDoesNotConvertExactlyIsLeftOutAndKept) {
    const std::wstring odd = std::wstring(L"Sur") + wchar_t(0xD800) + L"X";
    putText(L"list", L"Good," + odd);
    putText(L"Good", L"C:\\good.exe");
    putText(odd, L"C:\\odd.exe");
    RegistrySettingsStore fresh;
    EntryTable table(text);
    // The result counts the names left out of the table; the same number is handed to readReport
    // below, which words it as "1 entry".
    EXPECT_EQ(readEntries(fresh, table, [](const std::string&, std::size_t) {}), 1u);
    EXPECT_EQ(table.names(), (std::vector<std::string_view>{"Good"}));
    EXPECT_NE(readReport(fresh.readProblems(), 1).find("1 entry"), std::string::npos);
    table.add("New", "C:\\new.exe");
    EntryChanges changes(text);
    changes.setPath("New");
    ASSERT_TRUE(close(fresh, table, changes).saved());
    // The names from the table come first in sorted order, and the kept name follows them unit for
    // unit.
    EXPECT_EQ(raw(L"list"), L"Good,New," + odd);
    EXPECT_EQ(raw(odd), L"C:\\odd.exe");
}

// Another copy saving holds the save's mutex: a save fails at once, reading nothing and
// writing nothing, and goes through once the mutex is free, also when its holder ended.
TEST_F(RegistryStore, ASaveWhileAnotherCopySavesFailsAtOnce) {
    using Status = platform::SettingsStore::SaveResult::Status;
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The holder has to be another thread: a Win32 mutex can be taken again by the thread that
    // owns it, so a save on the holding thread would not be refused.
    std::thread other([&] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, RegistrySettingsStore::kSaveMutex);
        WaitForSingleObject(mutex, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(letGo, INFINITE);
        CloseHandle(mutex);  // ends holding it: the mutex is abandoned
    });
    // Without this wait the save could run before the other thread owns the mutex, and succeed.
    WaitForSingleObject(taken, INFINITE);
    // Counts the runs of the edit callback, so that a save refused before it begins can be told
    // from one that ran and was dropped.
    int edits = 0;
    const auto save = [&] {
        return store.save([&](platform::SettingsStore::Edit& edit) {
            ++edits;
            edit.set("Orvanto", "settings", "list", "a");
        });
    };
    // These checks are EXPECT and not ASSERT because leaving the test before join() would destroy
    // a running std::thread, which ends the whole process.
    EXPECT_EQ(save().status, Status::HeldByAnother);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(raw(L"list"), L"<missing>");
    SetEvent(letGo);
    // Ownership ends with the thread, not with its CloseHandle, so the second save must wait for
    // the join.
    other.join();
    EXPECT_TRUE(save().saved());
    EXPECT_EQ(raw(L"list"), L"a");
    CloseHandle(taken);
    CloseHandle(letGo);
}

}  // namespace
}  // namespace orvanto::win32
