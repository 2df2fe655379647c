// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace orvanto::posix {

// A file read whole, or why it was not.
struct FileContent {
    enum class Status {
        Read,      // `bytes` holds the whole file
        Missing,   // there is no file
        NotAFile,  // something that is not a regular file (a FIFO, a device, a folder) is there,
                   // or symbolic links that lead back to themselves
        TooLarge,  // more than the limit
        Failed,    // it could not be opened or read; `error` says why
    };
    Status status = Status::Missing;
    std::string bytes;
    int error = 0;
    struct stat info {};  // the file's status when it was opened
};

// Reads `file`, following links, when it is a regular file of at most `limit` bytes. Opening never
// blocks (a FIFO in its place is refused, not waited on), and no more than a byte past `limit` is
// read, whatever the file's size says.
FileContent readRegularFile(const char* file, std::size_t limit);
inline FileContent readRegularFile(const std::filesystem::path& file, std::size_t limit) {
    return readRegularFile(file.c_str(), limit);
}

}  // namespace orvanto::posix
