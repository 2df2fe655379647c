// SPDX-License-Identifier: MIT
// Whole-program figures for one run of a tray program on the current X display, with a tray
// host already running: the time from exec until its icon's window is mapped inside the tray
// host and until the icon's pixels are painted there (looked for at each report of drawing on the
// screen, through the DAMAGE extension), the CPU time it took until then and until it was idle,
// and its memory two seconds later: RSS, USS (see uss()) and all its private pages.
//
// With --menu, also the time from the right button's release over the icon to a mapped popup
// menu (the MapNotify of a new override-redirect window) and to the last drawing inside it (in
// the 300 ms after it was mapped), from the Return that chooses the first entry to that
// program's first instruction (which the program writes, in CLOCK_REALTIME nanoseconds, as
// "start_ns=" into the file ORVANTO_RECORD names, when it does), the context switches of all
// the program's threads in the eight seconds after that Return, its memory then, and the same
// two times for the second opening of the menu. With --menus, only the two openings, each
// dismissed with Esc, and the memory half a second after the second. With --settings SECONDS
// (Orvanto only), the menu is opened and dismissed and the memory taken SECONDS later; then
// "Settings" is chosen in the menu: the time from that Return to the window mapped and drawn,
// then "Close" is pressed (Tab to it, Return): the time to the window gone, and the memory again
// SECONDS later.
//
// With --host NAMES the tray host is the windows of those comma-separated class or instance
// names (trayer unless given); a host that draws an icon in its own window (a
// StatusNotifierItem host) counts it painted once its pixels changed where no window was added.
// With --process NAME the memory is read from the newest process of that name started after the
// probe (under Wine, the program rather than the script that starts it). With PROBE_SMAPS naming
// a folder, the program's memory map after the first menu is kept there as NAME.smaps.
//
// usage: probe [--menu | --menus | --settings SECONDS] [--host NAMES] [--process NAME] NAME --
//        COMMAND [ARGUMENTS...]
// prints: NAME dock_ms=.. paint_ms=.. cpu_paint_ms=.. cpu_ms=.. rss_kb=.. uss_kb=.. priv_kb=..
//         [menu_ms=.. drawn_ms=.. start_ms=.. switches=.. menu_rss_kb=.. menu_uss_kb=..
//         menu_priv_kb=.. menu2_ms=.. drawn2_ms=..]
//         [menu_ms=.. drawn_ms=.. menu2_ms=.. drawn2_ms=.. menus_rss_kb=.. menus_uss_kb=..]
//         [before_uss_kb=.. before_priv_kb=.. settings_ms=.. settings_drawn_ms=.. close_ms=..
//         visit_rss_kb=.. visit_uss_kb=.. visit_priv_kb=..]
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
#include <functional>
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

// Whether `name` is one of the comma-separated `names`, in any case.
bool named(const char* name, const std::string& names) {
    if (name == nullptr) return false;
    std::istringstream list(names);
    for (std::string one; std::getline(list, one, ',');) {
        if (strcasecmp(name, one.c_str()) == 0) return true;
    }
    return false;
}

// The tray host's windows: those whose class or instance is one of `names` (trayer's panel sits
// in a window manager frame, away from its group leader).
std::vector<Window> trayHost(Display* display, const std::string& names) {
    std::vector<Window> all;
    descendants(display, DefaultRootWindow(display), all);
    std::vector<Window> host;
    for (Window window : all) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0) {
            if (named(hint.res_class, names) || named(hint.res_name, names)) {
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

// The tray host's largest viewable window: its panel.
Window largestOf(Display* display, const std::vector<Window>& host) {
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
    return largest;
}

// The pixels of `window`, row by row; empty when it cannot be read.
std::vector<unsigned long> pixelsOf(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.width <= 0 || attributes.height <= 0) {
        return {};
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<unsigned long> pixels;
    pixels.reserve(static_cast<std::size_t>(attributes.width * attributes.height));
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) pixels.push_back(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return pixels;
}

// The pixel value most of `pixels` show: the host's background.
unsigned long commonPixel(const std::vector<unsigned long>& pixels) {
    std::map<unsigned long, int> counts;
    for (const auto pixel : pixels) ++counts[pixel];
    if (counts.empty()) return 0;
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// True once at least a sixteenth of `window`'s pixels differ from the host's background.
bool painted(Display* display, Window window, unsigned long background) {
    const auto pixels = pixelsOf(display, window);
    if (pixels.empty()) return false;
    const auto differing = std::count_if(pixels.begin(), pixels.end(),
                                         [&](unsigned long pixel) { return pixel != background; });
    return static_cast<std::size_t>(differing) * 16 >= pixels.size();
}

// True once at least 64 pixels of the host's panel differ from `before` (an icon of 16 pixels
// square drawn a quarter), for a host that draws the icon in its own window.
bool paintedInPanel(Display* display, Window panel, const std::vector<unsigned long>& before) {
    const auto now = pixelsOf(display, panel);
    if (now.size() != before.size()) return !before.empty() && !now.empty();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < now.size(); ++i) differing += now[i] != before[i];
    return differing >= 64;
}

// Waits up to `timeoutMs` for X events and hands each to `each`; false when none came.
bool pump(Display* display, int timeoutMs, const std::function<void(XEvent&)>& each) {
    if (XPending(display) == 0) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (poll(&connection, 1, timeoutMs) <= 0) return false;
    }
    while (XPending(display) != 0) {
        XEvent event;
        XNextEvent(display, &event);
        each(event);
    }
    return true;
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

// Every private page: what uss() counts and the file-backed private clean pages as well (the
// program's own code among them, and libraries no other process maps).
long privatePages(pid_t pid) {
    const long clean = smaps(pid, "Private_Clean:");
    const long dirty = smaps(pid, "Private_Dirty:");
    return clean < 0 || dirty < 0 ? -1 : clean + dirty;
}

// The CPU time every live thread of `pid` has run, in ms (the scheduler's own count, finer
// than the clock ticks of /proc/PID/stat).
double cpuMs(pid_t pid);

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

double cpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    for (const auto& task : entries(tasks)) {
        std::ifstream in(tasks + "/" + task + "/schedstat");
        double ns = 0;
        if (in >> ns) total += ns;
    }
    return total / 1e6;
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

// The drawing inside `area` that DAMAGE reports from now: the time of the last report, once
// `quietMs` passed without one (or `longestMs` in all), in ms since `since`; -1 for none.
double lastDrawing(Display* display, int damageEvent, const XWindowAttributes& area,
                   Clock::time_point since, double quietMs, double longestMs) {
    double last = -1;
    const auto from = Clock::now();
    auto lastSeen = from;
    while (msSince(from) < longestMs &&
           std::chrono::duration<double, std::milli>(Clock::now() - lastSeen).count() < quietMs) {
        pump(display, 1, [&](XEvent& event) {
            if (event.type != damageEvent + XDamageNotify) return;
            const XRectangle& r = reinterpret_cast<XDamageNotifyEvent*>(&event)->area;
            if (r.x < area.x + area.width && r.x + r.width > area.x && r.y < area.y + area.height &&
                r.y + r.height > area.y) {
                last = msSince(since);
                lastSeen = Clock::now();
            }
        });
    }
    return last;
}

// The first window mapped on the root from now, override-redirect (a popup) or not (a window
// manager's frame), that `ignore` does not hold; 0 when none came in `timeoutMs`.
Window nextMapped(Display* display, bool overrideRedirect, const std::set<Window>& ignore,
                  int timeoutMs) {
    const auto from = Clock::now();
    Window found = 0;
    while (found == 0 && msSince(from) < timeoutMs) {
        pump(display, 1, [&](XEvent& event) {
            if (found == 0 && event.type == MapNotify &&
                (event.xmap.override_redirect != 0) == overrideRedirect &&
                ignore.count(event.xmap.window) == 0) {
                found = event.xmap.window;
            }
        });
    }
    return found;
}

}  // namespace

int main(int argc, char* argv[]) {
    int at = 1;
    enum class Mode { Start, Menu, Menus, Settings } mode = Mode::Start;
    int visitSeconds = 15;
    std::string process;
    std::string hostNames = "trayer";
    while (at < argc && std::strncmp(argv[at], "--", 2) == 0 && argv[at][2] != '\0') {
        const std::string option = argv[at];
        if (option == "--menu") {
            mode = Mode::Menu;
        } else if (option == "--menus") {
            mode = Mode::Menus;
        } else if (option == "--settings" && at + 1 < argc) {
            mode = Mode::Settings;
            visitSeconds = std::atoi(argv[++at]);
        } else if (option == "--process" && at + 1 < argc) {
            process = argv[++at];
        } else if (option == "--host" && at + 1 < argc) {
            hostNames = argv[++at];
        } else {
            break;
        }
        ++at;
    }
    if (argc - at < 3 || std::strcmp(argv[at + 1], "--") != 0) {
        std::fputs(
            "usage: probe [--menu | --menus | --settings SECONDS] [--host NAMES] [--process NAME]"
            " NAME -- COMMAND [ARGUMENTS...]\n",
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
    const Window root = DefaultRootWindow(display);
    const auto host = trayHost(display, hostNames);
    if (host.empty()) {
        std::fprintf(stderr, "probe: no tray host (%s) runs\n", hostNames.c_str());
        return 2;
    }
    const auto before = inHost(display, host);
    int damageEvent = 0;
    int damageError = 0;
    if (XDamageQueryExtension(display, &damageEvent, &damageError) == 0) {
        std::fputs("probe: the X server has no DAMAGE extension\n", stderr);
        return 2;
    }
    const Window panel = largestOf(display, host);
    const auto panelBefore = pixelsOf(display, panel);
    const unsigned long background = commonPixel(panelBefore);
    const Damage damage = XDamageCreate(display, root, XDamageReportRawRectangles);
    // Windows mapped on the root are reported as events: menus and window manager frames.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ) != 0) {
        std::perror("probe: cannot start");
        return 2;
    }
    // Every drawing on the screen is reported; at each report the probe looks for the new window
    // in the tray host (docked) and then for the icon's pixels in it (painted). A host that adds
    // no window shows the icon in its panel.
    Window icon = 0;
    double dock = -1;
    double paint = -1;
    while (msSince(start) < 30000 && paint < 0) {
        bool damaged = false;
        if (!pump(display, 100,
                  [&](XEvent& event) {
                      damaged = damaged || event.type == damageEvent + XDamageNotify;
                  }) ||
            !damaged) {
            continue;
        }
        if (icon == 0) {
            for (Window window : inHost(display, host)) {
                if (before.count(window) == 0 && viewable(display, window)) {
                    icon = window;
                    dock = msSince(start);
                    break;
                }
            }
        }
        if (icon != 0 ? painted(display, icon, background)
                      : paintedInPanel(display, panel, panelBefore)) {
            paint = msSince(start);
        }
    }
    if (paint < 0) {
        std::fprintf(stderr, "probe: %s never showed its icon\n", name.c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    const double cpuPaint = cpuMs(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const pid_t measured = process.empty() ? pid : processNamed(process, pid);
    std::printf(
        "%s dock_ms=%.1f paint_ms=%.1f cpu_paint_ms=%.2f cpu_ms=%.2f rss_kb=%ld uss_kb=%ld "
        "priv_kb=%ld",
        name.c_str(), dock, paint, process.empty() ? cpuPaint : -1.0, cpuMs(measured),
        smaps(measured, "Rss:"), uss(measured), privatePages(measured));

    struct Opening {
        double mapped = -1;
        double drawn = -1;
    };
    // The times from the right button's release over the icon to a new mapped popup, and to the
    // last drawing inside it in the 300 ms after it was mapped (the menu on screen, its icons
    // included).
    auto openMenu = [&] {
        Opening opening;
        if (icon == 0) return opening;
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, icon, &attributes);
        Window child = 0;
        int x = 0;
        int y = 0;
        XTranslateCoordinates(display, icon, root, attributes.width / 2, attributes.height / 2, &x,
                              &y, &child);
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XTestFakeButtonEvent(display, 3, True, 0);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto shown = popups(display);
        XSync(display, True);  // the drawing and mapping so far are not the menu's
        const auto released = Clock::now();
        XTestFakeButtonEvent(display, 3, False, 0);
        XFlush(display);
        const Window menuWindow = nextMapped(display, true, shown, 5000);
        if (menuWindow == 0) return opening;
        opening.mapped = opening.drawn = msSince(released);
        XWindowAttributes menuArea{};
        XGetWindowAttributes(display, menuWindow, &menuArea);
        const double drawn = lastDrawing(display, damageEvent, menuArea, released, 300, 300);
        if (drawn > 0) opening.drawn = drawn;
        return opening;
    };

    if (mode == Mode::Menu) {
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
        const long menuPrivate = privatePages(measured);
        keepSmaps(measured, name);
        const Opening second = openMenu();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        key(display, XK_Escape);
        std::printf(
            " menu_ms=%.2f drawn_ms=%.2f start_ms=%.2f switches=%ld menu_rss_kb=%ld"
            " menu_uss_kb=%ld menu_priv_kb=%ld menu2_ms=%.2f drawn2_ms=%.2f",
            first.mapped, first.drawn, startMs, switched, menuRss, menuUss, menuPrivate,
            second.mapped, second.drawn);
    } else if (mode == Mode::Menus) {
        const Opening first = openMenu();
        key(display, XK_Escape);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Opening second = openMenu();
        key(display, XK_Escape);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::printf(
            " menu_ms=%.2f drawn_ms=%.2f menu2_ms=%.2f drawn2_ms=%.2f menus_rss_kb=%ld "
            "menus_uss_kb=%ld",
            first.mapped, first.drawn, second.mapped, second.drawn, smaps(measured, "Rss:"),
            uss(measured));
    } else if (mode == Mode::Settings) {
        // A user who opens Settings has opened the menu: the memory before the visit is taken
        // SECONDS after a menu opened and dismissed, so that the line compares like with like.
        openMenu();
        key(display, XK_Escape);
        std::this_thread::sleep_for(std::chrono::seconds(visitSeconds));
        const long beforeUss = uss(measured);
        const long beforePrivate = privatePages(measured);
        // "Settings" is the third item from the menu's end: Up from no item selects the last.
        openMenu();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < 3; ++i) key(display, XK_Up);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto frames = popups(display);
        XSync(display, True);
        const auto returned = Clock::now();
        key(display, XK_Return);
        Opening settings;
        const Window frame = nextMapped(display, false, frames, 10000);
        if (frame != 0) {
            settings.mapped = settings.drawn = msSince(returned);
            XWindowAttributes area{};
            XGetWindowAttributes(display, frame, &area);
            const double drawn = lastDrawing(display, damageEvent, area, returned, 300, 5000);
            if (drawn > 0) settings.drawn = drawn;
        }
        // "Close" is the last in the window's tab order: from the list, past Add, the two boxes
        // and Browse (Apply Changes and Delete are off).
        double closeMs = -1;
        if (frame != 0) {
            for (int i = 0; i < 5; ++i) key(display, XK_Tab);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            XSync(display, True);
            const auto pressed = Clock::now();
            key(display, XK_Return);
            bool gone = false;
            while (!gone && msSince(pressed) < 10000) {
                pump(display, 1, [&](XEvent& event) {
                    gone = gone || (event.type == UnmapNotify && event.xunmap.window == frame) ||
                           (event.type == DestroyNotify && event.xdestroywindow.window == frame);
                });
            }
            if (gone) closeMs = msSince(pressed);
        }
        std::this_thread::sleep_for(std::chrono::seconds(visitSeconds));
        std::printf(
            " before_uss_kb=%ld before_priv_kb=%ld settings_ms=%.2f settings_drawn_ms=%.2f"
            " close_ms=%.2f visit_rss_kb=%ld visit_uss_kb=%ld visit_priv_kb=%ld",
            beforeUss, beforePrivate, settings.mapped, settings.drawn, closeMs,
            smaps(measured, "Rss:"), uss(measured), privatePages(measured));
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
