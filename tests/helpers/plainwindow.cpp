// SPDX-License-Identifier: MIT
// A top-level window for the end-to-end tests of launching, which says of its maker only what
// it is told to: by default no _NET_WM_PID (as Xt programs and some Java ones), WM_CLASS
// "plainwindow". Once the window is mapped it writes "pid=", "window=" and "startup_id=" (its
// DESKTOP_STARTUP_ID) lines to the record file, and it exits after fifteen seconds.
//   plainwindow --record FILE [--class NAME] [--pid] [--startup-id] [--delay-ms N]
//     --class: the WM_CLASS, both parts; --pid: names its process in _NET_WM_PID;
//     --startup-id: copies DESKTOP_STARTUP_ID to _NET_STARTUP_ID, as toolkits do;
//     --delay-ms: waits that long before it maps its window, as a slow program does;
//     --withdrawn-until FILE: withdraws the window once it is mapped and recorded, as a program
//     that hides in the tray does, and maps it again once FILE exists.
//   plainwindow --watch-startup FILE
//     maps no window, but appends each startup-notification message sent to the root window
//     to FILE, one line each, until it is stopped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

void writeRecord(const std::string& record, const std::string& text) {
    const std::string partial = record + ".part";
    if (FILE* file = std::fopen(partial.c_str(), "w")) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
        std::rename(partial.c_str(), record.c_str());
    }
}

// Puts the 20-byte pieces of each sender's messages together, as a desktop does.
int watchStartup(Display* display, const char* file) {
    const Window root = DefaultRootWindow(display);
    const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSelectInput(display, root, PropertyChangeMask);
    XSync(display, False);
    if (FILE* ready = std::fopen(file, "a")) std::fclose(ready);  // listening from here on
    std::map<Window, std::string> partial;
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.format != 8) continue;
        const Atom type = event.xclient.message_type;
        if (type != begin && type != more) continue;
        auto& text = partial[event.xclient.window];
        if (type == begin) text.clear();
        const char* bytes = event.xclient.data.b;
        const auto length = strnlen(bytes, 20);
        text.append(bytes, length);
        if (length < 20) {
            if (FILE* out = std::fopen(file, "a")) {
                std::fprintf(out, "%s\n", text.c_str());
                std::fclose(out);
            }
            partial.erase(event.xclient.window);
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string record;
    std::string className = "plainwindow";
    bool namePid = false;
    bool nameStartupId = false;
    long delay = 0;
    std::string withdrawnUntil;
    const char* watch = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--record" && i + 1 < argc) {
            record = argv[++i];
        } else if (option == "--class" && i + 1 < argc) {
            className = argv[++i];
        } else if (option == "--pid") {
            namePid = true;
        } else if (option == "--startup-id") {
            nameStartupId = true;
        } else if (option == "--withdrawn-until" && i + 1 < argc) {
            withdrawnUntil = argv[++i];
        } else if (option == "--delay-ms" && i + 1 < argc) {
            delay = std::atol(argv[++i]);
        } else if (option == "--watch-startup" && i + 1 < argc) {
            watch = argv[++i];
        } else {
            std::fprintf(stderr, "plainwindow: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    if (watch != nullptr) return watchStartup(display, watch);
    if (delay > 0) usleep(static_cast<useconds_t>(delay) * 1000);

    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 120, 120, 200,
                                              100, 1, 0, 0x80C0FF);
    XStoreName(display, window, ("Plain window " + className).c_str());
    XClassHint hint{className.data(), className.data()};
    XSetClassHint(display, window, &hint);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    if (namePid) {
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
    if (nameStartupId && startupId != nullptr) {
        XChangeProperty(display, window, XInternAtom(display, "_NET_STARTUP_ID", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(startupId),
                        static_cast<int>(std::strlen(startupId)));
    }
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event; XNextEvent(display, &event) == 0 && event.type != MapNotify;) {
    }
    if (!record.empty()) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        writeRecord(record, "pid=" + std::to_string(pid) + "\nwindow=" + id +
                                "\nstartup_id=" + (startupId != nullptr ? startupId : "") + "\n");
    }
    if (!withdrawnUntil.empty()) {
        XWithdrawWindow(display, window, DefaultScreen(display));
        XFlush(display);
        while (access(withdrawnUntil.c_str(), F_OK) != 0) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
            usleep(20000);
        }
        XMapWindow(display, window);
        XFlush(display);
    }
    const std::time_t end = std::time(nullptr) + 15;
    while (std::time(nullptr) < end) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        usleep(50000);
    }
    XCloseDisplay(display);
    return 0;
}
