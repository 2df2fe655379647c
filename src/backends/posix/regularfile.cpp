// SPDX-License-Identifier: MIT
#include "posix/regularfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "posix/scopedfd.h"

namespace orvanto::posix {

// Opens the path once and makes every later check and read on that descriptor, so type, size and
// bytes belong to one file even if the path is replaced meanwhile. The status is settled by the
// open, then the type, then the size, and the read loop can still turn Read into TooLarge or
// Failed.
FileContent readRegularFile(const char* file, std::size_t limit) {
    FileContent result;
    const ScopedFd fd(::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        // Taken at once, before a later call can overwrite errno.
        result.error = errno;
        // A loop of symbolic links (or too many of them) leads to no file at all.
        result.status = errno == ENOENT  ? FileContent::Status::Missing
                        : errno == ELOOP ? FileContent::Status::NotAFile
                                         : FileContent::Status::Failed;
        return result;
    }
    if (::fstat(fd.get(), &result.info) != 0) {
        result.error = errno;
        result.status = FileContent::Status::Failed;
    } else if (!S_ISREG(result.info.st_mode)) {
        result.status = FileContent::Status::NotAFile;
    } else if (static_cast<std::uintmax_t>(result.info.st_size) > limit) {
        result.status = FileContent::Status::TooLarge;
    } else {
        result.status = FileContent::Status::Read;
        result.bytes.reserve(static_cast<std::size_t>(result.info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            // A signal came before any byte was read, so nothing is lost by trying again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result.error = errno;
                result.status = FileContent::Status::Failed;
                break;
            }
            if (got == 0) break;
            // Checked before appending, so `bytes` never outgrows the limit: with a limit of 10,
            // ten bytes pass and an eleventh ends the loop.
            if (result.bytes.size() + static_cast<std::size_t>(got) > limit) {
                result.status = FileContent::Status::TooLarge;  // it grew, or its size lied
                break;
            }
            result.bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // Drops what was read before a failure, so a partial file is never handed out.
    if (result.status != FileContent::Status::Read) result.bytes.clear();
    return result;
}

}  // namespace orvanto::posix
