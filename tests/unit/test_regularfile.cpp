// SPDX-License-Identifier: MIT
// Reading a file whole, on real files: what its size says and what it holds may differ.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "posix/regularfile.h"
#include "support/tempfolder.h"

namespace {

using orvanto::posix::FileContent;
using orvanto::posix::readRegularFile;
namespace fs = std::filesystem;

// Builds a temporary folder holding ordinary files, a directory and a FIFO, then runs one table of
// cases through readRegularFile, comparing status and bytes for each. The procfs rows need no
// setup, but they tie the test to a system that has /proc.
TEST(RegularFile, ReadsWhatIsThereUpToTheLimitWhateverItsSizeSays) {
    orvanto::test::TempFolder folder;
    const std::string big(200'000, 'x');  // several times any one read
    orvanto::test::writeFile(folder / "small", "a=b\n");
    orvanto::test::writeFile(folder / "empty", "");
    orvanto::test::writeFile(folder / "big", big);
    fs::create_directory(folder / "folder");
    // ASSERT ends the test here, since without the FIFO its row would meet a missing path instead.
    // Nothing opens the other end, so a plain blocking open for reading would hang.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        fs::path file;
        std::size_t limit;
        FileContent::Status status;
        std::optional<std::string> bytes;  // where they are known
    };
    // The limit is inclusive: 200,000 bytes pass at 200,000 and give TooLarge at 199,999. Rows
    // with a status other than Read expect empty bytes, not a truncated part.
    const std::vector<Case> cases = {
        {"a few bytes", folder / "small", 100, FileContent::Status::Read, "a=b\n"},
        {"nothing in it", folder / "empty", 100, FileContent::Status::Read, ""},
        {"as large as the limit", folder / "big", big.size(), FileContent::Status::Read, big},
        {"a byte past the limit", folder / "big", big.size() - 1, FileContent::Status::TooLarge,
         ""},
        {"a folder", folder / "folder", 100, FileContent::Status::NotAFile, ""},
        {"a FIFO, not waited on", folder / "fifo", 100, FileContent::Status::NotAFile, ""},
        {"nothing there", folder / "missing", 100, FileContent::Status::Missing, ""},
        // procfs gives these files a size of 0.
        {"more than its size says", "/proc/self/status", 1 << 20, FileContent::Status::Read,
         std::nullopt},
        {"more than its size says, past the limit", "/proc/self/status", 16,
         FileContent::Status::TooLarge, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto content = readRegularFile(c.file, c.limit);
        EXPECT_EQ(content.status, c.status);
        // An empty string still demands exactly no bytes; only nullopt skips the comparison,
        // because the status text differs between processes.
        if (c.bytes) {
            EXPECT_EQ(content.bytes, *c.bytes);
        } else {
            EXPECT_NE(content.bytes.find("Name:"), std::string::npos);
        }
    }
}

}  // namespace
