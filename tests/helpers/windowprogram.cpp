// SPDX-License-Identifier: MIT
// A program with one top-level window, for the end-to-end tests: it names its process in
// _NET_WM_PID as toolkits do, writes its pid to the file that ORVANTO_RECORD names once the
// window is mapped, and exits after ten seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 240,
                                              120, 1, 0, 0xFFFFFF);
    XStoreName(display, window, "Orvanto test window");
    XClassHint hint{const_cast<char*>("orvanto-helper"), const_cast<char*>("OrvantoHelper")};
    XSetClassHint(display, window, &hint);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event; XNextEvent(display, &event) == 0 && event.type != MapNotify;) {
    }
    if (const char* record = std::getenv("ORVANTO_RECORD")) {
        const std::string partial = std::string(record) + ".part";
        if (FILE* file = std::fopen(partial.c_str(), "w")) {
            std::fprintf(file, "pid=%lu\nwindow=0x%lx\n", pid, window);
            std::fclose(file);
            std::rename(partial.c_str(), record);
        }
    }
    const std::time_t end = std::time(nullptr) + 10;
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
