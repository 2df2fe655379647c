// SPDX-License-Identifier: MIT
// A fresh folder under the system's temporary folder (or under `parent`, made if missing),
// removed with everything in it.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvanto::test {

// The constructor makes the folder and the destructor removes it, so a test's files go even when
// the test ends early. Copying is barred because two owners would remove the same folder.
class TempFolder {
public:
    explicit TempFolder(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::error_code ignored;
        // An error here is passed over because mkdtemp then fails in the missing parent and its
        // errno is thrown.
        std::filesystem::create_directories(parent, ignored);
        std::string pattern = (parent / "orvanto-XXXXXX").string();
        // mkdtemp writes the chosen letters over the six X's in place, so `pattern` holds the real
        // name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::filesystem::filesystem_error(
                "cannot make a folder", parent, std::error_code(errno, std::generic_category()));
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken rights from the folder, and without write permission its entries
        // could not be removed. Both calls report through `ignored`, since a throwing destructor
        // would end the program.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as empty text.
inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

}  // namespace orvanto::test
