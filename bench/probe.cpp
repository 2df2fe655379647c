// SPDX-License-Identifier: MIT
// Whole-program figures for one run of a tray program on the current X display, with a tray
// host already running: the time from exec until its icon's window is mapped inside the tray
// host and until the icon's pixels are painted there (looked for at each report of drawing on the
// screen, through the DAMAGE extension), its RSS and USS (its own pages; see uss()) two seconds
// later, and with --menu also the time from the right button's release over the icon to a mapped
// popup menu and to the last drawing inside it (in the 300 ms after it was mapped), from the
// Return that chooses the first entry to that program's first instruction (which the program
// writes, in CLOCK_REALTIME nanoseconds, as "start_ns=" into the file ORVANTO_RECORD names, when
// it does), the context switches of all the program's threads in the eight seconds after that
// Return, its RSS and USS then, and the same two times for the second opening of the menu. With
// --process NAME the memory is read from the newest process of that name started after the probe
// (under Wine, the program rather than the script that starts it). With PROBE_SMAPS naming a
// folder, the program's memory map after the first menu is kept there as NAME.smaps.
//
// usage: probe [--menu] [--process NAME] NAME -- COMMAND [ARGUMENTS...]
// prints: NAME dock_ms=.. paint_ms=.. rss_kb=.. uss_kb=.. [menu_ms=.. drawn_ms=.. start_ms=..
//         switches=.. menu_rss_kb=.. menu_uss_kb=.. menu2_ms=.. drawn2_ms=..]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every window below `window`.
void descendants(Display* display, Window window, std::vector<Window>& out) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
    for (unsigned i = 0; i < count; ++i) {
        out.push_back(children[i]);
        descendants(display, children[i], out);
    }
    if (children != nullptr) XFree(children);
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// The tray host's windows: those whose class is "trayer" (its panel sits in a window
// manager frame, away from its group leader).
std::vector<Window> trayHost(Display* display) {
    std::vector<Window> all;
    descendants(display, DefaultRootWindow(display), all);
    std::vector<Window> host;
    for (Window window : all) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0) {
            if (hint.res_class != nullptr && strcasecmp(hint.res_class, "trayer") == 0) {
                host.push_back(window);
            }
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    return host;
}

std::set<Window> inHost(Display* display, const std::vector<Window>& host) {
    std::set<Window> windows;
    for (Window top : host) {
        std::vector<Window> below;
        descendants(display, top, below);
        windows.insert(below.begin(), below.end());
    }
    return windows;
}

std::set<Window> popups(Display* display) {
    std::set<Window> shown;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.override_redirect && attributes.map_state == IsViewable) {
            shown.insert(children[i]);
        }
    }
    if (children != nullptr) XFree(children);
    return shown;
}

// The pixel value most of the tray host's largest window shows: its background.
unsigned long commonPixel(Display* display, const std::vector<Window>& host) {
    Window largest = 0;
    int area = 0;
    for (Window window : host) {
        XWindowAttributes attributes{};
        if (viewable(display, window) && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.width * attributes.height > area) {
            largest = window;
            area = attributes.width * attributes.height;
        }
    }
    XWindowAttributes attributes{};
    if (largest == 0 || XGetWindowAttributes(display, largest, &attributes) == 0) return 0;
    XImage* image = XGetImage(display, largest, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    std::map<unsigned long, int> counts;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) ++counts[XGetPixel(image, x, y)];
    }
    XDestroyImage(image);
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// True once at least a sixteenth of `window`'s pixels differ from the host's background.
bool painted(Display* display, Window window, unsigned long background) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0) {
        return false;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    int differing = 0;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x)
            differing += XGetPixel(image, x, y) != background;
    }
    XDestroyImage(image);
    return differing * 16 >= attributes.width * attributes.height;
}

// Waits up to `timeoutMs` for drawing anywhere on the screen; takes every report that waits.
bool awaitDamage(Display* display, int damageEvent, int timeoutMs) {
    if (XPending(display) == 0) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (poll(&connection, 1, timeoutMs) <= 0) return false;
    }
    bool damaged = false;
    while (XPending(display) != 0) {
        XEvent event;
        XNextEvent(display, &event);
        damaged = damaged || event.type == damageEvent + XDamageNotify;
    }
    return damaged;
}

long smaps(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// Pages only this process holds: every private dirty page, and the private clean pages that no
// file backs. A shared library's clean pages count as private only while no other process maps
// that library, so they would measure what else the machine runs, not the program.
long uss(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    long total = 0;
    bool anonymous = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            // "start-end perms offset dev inode [path]": no file when the inode is 0
            std::istringstream fields(line);
            std::string range, perms, offset, device;
            long inode = -1;
            fields >> range >> perms >> offset >> device >> inode;
            anonymous = inode == 0;
        } else if (line.rfind("Private_Dirty:", 0) == 0) {
            total += std::atol(line.c_str() + 14);
        } else if (anonymous && line.rfind("Private_Clean:", 0) == 0) {
            total += std::atol(line.c_str() + 14);
        }
    }
    return total;
}

// With PROBE_SMAPS set to a folder, keeps the program's memory map after its first menu there as
// NAME.smaps, to see where two programs' memory differs.
void keepSmaps(pid_t pid, const std::string& name) {
    const char* folder = std::getenv("PROBE_SMAPS");
    if (folder == nullptr || *folder == '\0') return;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream(std::string(folder) + "/" + name + ".smaps") << in.rdbuf();
}

// Names of the entries of a /proc folder.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

// Voluntary and involuntary context switches of every thread of `pid`.
long switches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long total = 0;
    for (const auto& task : entries(tasks)) {
        std::ifstream in(tasks + "/" + task + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.find("ctxt_switches:") != std::string::npos) {
                total += std::atol(line.c_str() + line.find(':') + 1);
            }
        }
    }
    return total;
}

// The newest process whose command name is `name`, or `fallback`.
pid_t processNamed(const std::string& name, pid_t fallback) {
    pid_t found = fallback;
    for (const auto& entry : entries("/proc")) {
        const pid_t pid = std::atoi(entry.c_str());
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + entry + "/comm");
        std::string comm;
        if (std::getline(in, comm) && comm == name && pid > found) found = pid;
    }
    return found;
}

void key(Display* display, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
}

}  // namespace

int main(int argc, char* argv[]) {
    int at = 1;
    const bool menu = at < argc && std::strcmp(argv[at], "--menu") == 0;
    if (menu) ++at;
    std::string process;
    if (at + 1 < argc && std::strcmp(argv[at], "--process") == 0) {
        process = argv[at + 1];
        at += 2;
    }
    if (argc - at < 3 || std::strcmp(argv[at + 1], "--") != 0) {
        std::fputs("usage: probe [--menu] [--process NAME] NAME -- COMMAND [ARGUMENTS...]\n",
                   stderr);
        return 2;
    }
    const std::string name = argv[at];
    char** command = argv + at + 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("probe: no X display\n", stderr);
        return 2;
    }
    // A window that is looked at while it is being mapped or unmapped may fail a request (an
    // image of a window not yet viewable): that look finds nothing, and the next one is made.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const auto host = trayHost(display);
    if (host.empty()) {
        std::fputs("probe: no tray host (trayer) runs\n", stderr);
        return 2;
    }
    const auto before = inHost(display, host);
    int damageEvent = 0;
    int damageError = 0;
    if (XDamageQueryExtension(display, &damageEvent, &damageError) == 0) {
        std::fputs("probe: the X server has no DAMAGE extension\n", stderr);
        return 2;
    }
    const unsigned long background = commonPixel(display, host);
    const Damage damage =
        XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
    XSync(display, False);

    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ) != 0) {
        std::perror("probe: cannot start");
        return 2;
    }
    // Every drawing on the screen is reported; at each report the probe looks for the new window
    // in the tray host (docked) and then for the icon's pixels in it (painted).
    Window icon = 0;
    double dock = -1;
    double paint = -1;
    while (msSince(start) < 30000 && paint < 0) {
        if (!awaitDamage(display, damageEvent, 100)) continue;
        if (icon == 0) {
            for (Window window : inHost(display, host)) {
                if (before.count(window) == 0 && viewable(display, window)) {
                    icon = window;
                    dock = msSince(start);
                    break;
                }
            }
        }
        if (icon != 0 && painted(display, icon, background)) paint = msSince(start);
    }
    if (icon == 0) {
        std::fprintf(stderr, "probe: %s never docked\n", name.c_str());
        kill(pid, SIGKILL);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const pid_t measured = process.empty() ? pid : processNamed(process, pid);
    std::printf("%s dock_ms=%.1f paint_ms=%.1f rss_kb=%ld uss_kb=%ld", name.c_str(), dock, paint,
                smaps(measured, "Rss:"), uss(measured));

    if (menu) {
        // The times from the right button's release over the icon to a new mapped popup, and to
        // the last drawing inside it in the 300 ms after it was mapped (the menu on screen, its
        // icons included).
        struct Opening {
            double mapped = -1;
            double drawn = -1;
        };
        auto openMenu = [&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, icon, &attributes);
            Window child = 0;
            int x = 0;
            int y = 0;
            XTranslateCoordinates(display, icon, DefaultRootWindow(display), attributes.width / 2,
                                  attributes.height / 2, &x, &y, &child);
            XTestFakeMotionEvent(display, -1, x, y, 0);
            XTestFakeButtonEvent(display, 3, True, 0);
            XFlush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto shown = popups(display);
            XSync(display, True);  // the drawing so far is not the menu's
            const auto released = Clock::now();
            XTestFakeButtonEvent(display, 3, False, 0);
            XFlush(display);
            Opening opening;
            Window menuWindow = 0;
            while (msSince(released) < 5000 && menuWindow == 0) {
                for (Window window : popups(display)) {
                    if (shown.count(window) == 0) menuWindow = window;
                }
                if (menuWindow == 0) std::this_thread::sleep_for(std::chrono::microseconds(250));
            }
            if (menuWindow == 0) return opening;
            opening.mapped = opening.drawn = msSince(released);
            XWindowAttributes menuArea{};
            XGetWindowAttributes(display, menuWindow, &menuArea);
            while (msSince(released) < opening.mapped + 300) {
                if (XPending(display) == 0) {
                    pollfd connection{ConnectionNumber(display), POLLIN, 0};
                    poll(&connection, 1, 1);
                }
                while (XPending(display) != 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    if (event.type != damageEvent + XDamageNotify) continue;
                    const XRectangle& area = reinterpret_cast<XDamageNotifyEvent*>(&event)->area;
                    if (area.x < menuArea.x + menuArea.width && area.x + area.width > menuArea.x &&
                        area.y < menuArea.y + menuArea.height &&
                        area.y + area.height > menuArea.y) {
                        opening.drawn = msSince(released);
                    }
                }
            }
            return opening;
        };
        const Opening first = openMenu();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        key(display, XK_Down);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const char* record = std::getenv("ORVANTO_RECORD");
        if (record != nullptr) std::remove(record);
        timespec chosen{};
        clock_gettime(CLOCK_REALTIME, &chosen);
        const long switchesBefore = switches(pid);
        const auto returned = Clock::now();
        key(display, XK_Return);
        double startMs = -1;
        for (int i = 0; i < 5000 && record != nullptr; ++i) {
            std::ifstream in(record);
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("start_ns=", 0) == 0) {
                    const double ns =
                        std::atof(line.c_str() + 9) - (static_cast<double>(chosen.tv_sec) * 1e9 +
                                                       static_cast<double>(chosen.tv_nsec));
                    startMs = ns / 1e6;
                }
            }
            if (startMs >= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_until(returned + std::chrono::seconds(8));
        const long switched = switches(pid) - switchesBefore;
        const long menuRss = smaps(measured, "Rss:");
        const long menuUss = uss(measured);
        keepSmaps(measured, name);
        const Opening second = openMenu();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        key(display, XK_Escape);
        std::printf(
            " menu_ms=%.2f drawn_ms=%.2f start_ms=%.2f switches=%ld menu_rss_kb=%ld"
            " menu_uss_kb=%ld menu2_ms=%.2f drawn2_ms=%.2f",
            first.mapped, first.drawn, startMs, switched, menuRss, menuUss, second.mapped,
            second.drawn);
    }
    std::printf("\n");
    std::fflush(stdout);
    if (measured != pid) kill(measured, SIGTERM);  // under Wine, the program itself
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The program itself is gone before the next run starts, or that one would hand over to it.
    for (int i = 0; measured != pid && i < 200 && kill(measured, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (measured != pid) kill(measured, SIGKILL);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
