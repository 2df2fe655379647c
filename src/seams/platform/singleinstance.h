// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace orvanto::platform {

// What a later start asks of the running copy.
enum class HandOver {
    ShowSettings,  // show the settings window (a start without arguments, or --settings)
    OpenMenu,      // open the menu at the pointer, ready for the keyboard (--menu)
};

// One running copy of the program per user and desktop session. A later copy hands over to it and
// ends, so that two copies never edit the same entries apart.
class SingleInstance {
public:
    using HandOverHandler = std::function<void(HandOver request)>;

    // What a later start says, on every platform, when the running copy does not answer in time.
    static constexpr const char* kNotAnswering =
        "Orvanto is already running in this session, but it does not answer. End that copy, then "
        "start Orvanto again.";

    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    virtual ~SingleInstance() = default;

    // Makes this process the session's running copy and returns true. When another copy already
    // runs, hands `request` over to it and returns false: this one should then end.
    virtual bool claim(HandOver request) = 0;

    // Where a later copy's hand-over arrives, with what it asks, on the window thread, once the
    // event loop runs.
    virtual void setHandOverHandler(HandOverHandler handler) = 0;

    // Stops being the session's running copy at once, so that a later start becomes the
    // running copy. Never fails; later calls do nothing.
    virtual void release() = 0;
};

}  // namespace orvanto::platform
