// SPDX-License-Identifier: MIT
// A program for the starter's tests: it writes what it was started with to the file that
// ORVANTO_RECORD names, then exits. One line per fact, arguments escaped as \xHH where needed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern char** environ;

namespace {

std::string escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '\\' || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool isDevNull(int fd) {
    struct stat a {};
    struct stat b {};
    return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && a.st_rdev == b.st_rdev &&
           S_ISCHR(a.st_mode);
}

}  // namespace

int main(int argc, char* argv[]) {
    timespec started{};
    clock_gettime(CLOCK_REALTIME, &started);  // as near to the first instruction as we get
    const char* record = std::getenv("ORVANTO_RECORD");
    if (record == nullptr) {
        return 2;
    }
    std::string out;
    for (int i = 0; i < argc; ++i) {
        out += "arg=" + escaped(argv[i]) + "\n";
    }
    out += "own_session=" + std::to_string(getsid(0) == getpid()) + "\n";
    out += "std_null=" + std::to_string(isDevNull(0) && isDevNull(1) && isDevNull(2)) + "\n";
    int extra = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(fds)) ++extra;
        }
        closedir(fds);
    }
    out += "extra_fds=" + std::to_string(extra) + "\n";
    out += "pid=" + std::to_string(getpid()) + "\n";
    int startupIds = 0;  // a variable the starter replaced must not be there twice
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "DESKTOP_STARTUP_ID=", 19) == 0) {
            ++startupIds;
            out += "startup_id=" + escaped(*variable + 19) + "\n";
        }
    }
    out += "startup_ids=" + std::to_string(startupIds) + "\n";
    out += "start_ns=" + std::to_string(started.tv_sec * 1000000000LL + started.tv_nsec) + "\n";
    // Write under another name and rename, so that a reader never sees half a record.
    const std::string partial = std::string(record) + ".part";
    if (FILE* file = std::fopen(partial.c_str(), "w")) {
        std::fputs(out.c_str(), file);
        std::fclose(file);
        std::rename(partial.c_str(), record);
    }
    if (const char* linger = std::getenv("ORVANTO_LINGER_MS")) {
        usleep(static_cast<useconds_t>(std::atoi(linger)) * 1000);
    }
    return 0;
}
