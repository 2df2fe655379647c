// SPDX-License-Identifier: MIT
#include "posix/posixstarter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "posix/commandline.h"
#include "posix/desktopentry.h"
#include "posix/folderlist.h"

extern char** environ;

namespace orvanto::posix {

namespace {

// "program" followed by `what`. Built by appending: GCC 12 warns falsely (-Wrestrict,
// its bug 105329) on `"literal" + std::string` once inlined.
std::string quotedThen(const std::string& program, const char* what) {
    std::string message = "\"";
    message.append(program).append("\"").append(what);
    return message;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The program in the first absolute folder of PATH that has it. Empty and relative entries (and
// an empty PATH) would mean the current folder or one below it, so a bare name is never looked
// up there.
std::string findInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    for (const auto dir :
         absoluteFolders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin")) {
        std::string candidate = std::string(dir) + "/" + program;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    throw platform::StartError(quotedThen(program, " is not a program in PATH"));
}

// Our environment, with `changes` ("NAME=value") in place of the variables they name.
std::vector<char*> environmentWith(const std::vector<std::string>& changes) {
    std::vector<char*> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        const auto replaced = std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
            const auto name = change.find('=');
            return name != std::string::npos && variable.size() > name &&
                   variable.compare(0, name + 1, change, 0, name + 1) == 0;
        });
        if (!replaced) variables.push_back(*entry);
    }
    for (const auto& change : changes) variables.push_back(const_cast<char*>(change.c_str()));
    variables.push_back(nullptr);
    return variables;
}

}  // namespace

std::vector<std::string> resolveCommandLine(const std::string& commandLine) {
    // Only an absolute path counts as a whole: a relative one would be looked up in the
    // program's working folder, where "env /x/run.sh" may be a folder "env " of someone else's.
    if (commandLine.starts_with('/') && isExecutableFile(commandLine)) {
        return {commandLine};
    }
    auto words = splitCommandLine(commandLine);
    if (!words) {
        throw platform::StartError("the command line has an unclosed quote or a final backslash");
    }
    if (words->empty()) {
        throw platform::StartError("the command line is empty");
    }
    auto& program = words->front();
    if (program.find('/') == std::string::npos) {
        program = findInPath(program);
    } else if (!isExecutableFile(program)) {
        throw platform::StartError(quotedThen(program, " is not an executable file"));
    }
    return *words;
}

void reapChildrenAutomatically() {
    // exec() clears the flag, so the programs we start see the default.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    action.sa_flags = SA_NOCLDWAIT;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
}

std::int64_t PosixStarter::start(const std::string& commandLine, platform::ShowState) {
    return startWith(commandLine, {}).pid;
}

PosixStarter::Started PosixStarter::startWith(const std::string& commandLine,
                                              const std::vector<std::string>& environment) {
    const auto words = resolveCommandLine(commandLine);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const auto& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    auto variables = environment.empty() ? std::vector<char*>() : environmentWith(environment);
    const int error = ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(),
                                    variables.empty() ? environ : variables.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw platform::StartError("cannot start " + quotedThen(words.front(), ": ") +
                                   std::strerror(error));
    }
    return {pid, words.front()};
}

std::string PosixStarter::commandLineFor(const std::string& path) const {
    return quoteCommandWord(path);
}

platform::ChosenProgram PosixStarter::programFor(const std::string& path) const {
    if (!path.ends_with(".desktop")) return {commandLineFor(path), {}};
    // An installed application's desktop entry: what its Exec line starts.
    const auto file = readDesktopEntryFile(path.c_str(), messagesLocale());
    const auto& entry = file.entry;
    if (!entry) throw platform::StartError(quotedThen(path, " ") + file.problem);
    std::string line;
    for (const auto& argument : entry->command) {
        line += (line.empty() ? "" : " ") + quoteCommandWord(argument);
    }
    return {line, entry->name};
}

}  // namespace orvanto::posix
