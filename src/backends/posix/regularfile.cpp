// SPDX-License-Identifier: MIT
#include "posix/regularfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "posix/scopedfd.h"

namespace orvanto::posix {

FileContent readRegularFile(const char* file, std::size_t limit) {
    FileContent result;
    const ScopedFd fd(::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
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
        // Read straight into the text, with room for a byte past the size the file says it has:
        // the end is found without a copy. A file that grew, or whose size is no size (procfs
        // says 0), gets more room as it goes, up to a byte past the limit.
        auto& bytes = result.bytes;
        bytes.resize(static_cast<std::size_t>(result.info.st_size) + 1);
        std::size_t have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (have > limit) {
                    result.status = FileContent::Status::TooLarge;  // it grew, or its size lied
                    break;
                }
                bytes.resize(std::min(std::max<std::size_t>(2 * have, 4096), limit + 1));
            }
            const ssize_t got = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result.error = errno;
                result.status = FileContent::Status::Failed;
                break;
            }
            if (got == 0) break;
            have += static_cast<std::size_t>(got);
        }
        bytes.resize(have);
    }
    if (result.status != FileContent::Status::Read) result.bytes.clear();
    return result;
}

}  // namespace orvanto::posix
