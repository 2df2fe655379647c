// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/machinesettings.h"
#include "platform/programstarter.h"
#include "platform/toolkit.h"
#include "ui/services.h"
#include "ui/windowcontroller.h"

namespace orvanto {

// The About window: the product's texts, "OK", and "System Info..." which starts the system's
// information tool as the registry names it.
class AboutWindow {
public:
    enum Control : int {
        titleLabel,
        versionLabel,
        descriptionLabel,
        ruleLine,
        disclaimerLabel,
        okButton,
        contactLabel,
        systemInfoButton,
        webLabel,
        kControlCount
    };

    static constexpr const char* kUnavailable = "System Information Is Unavailable At This Time";

    // The window's layout, in twips, with the maker's texts this build carries.
    static platform::WindowSpec layout();
    // "Version " and this build's version, as the window shows it and --version prints it.
    static std::string versionLine();

    // `onUnload` runs when "OK" has unloaded the window; its events run inside `guard`.
    AboutWindow(Services services, HandlerGuard& guard, std::function<void()> onUnload);
    ~AboutWindow();

    // Shows the window, modeless; the first time, it is made. Shown already, it is restored if
    // minimized, raised and focused.
    void show();
    // False once "OK" has unloaded it.
    bool loaded() const { return loaded_; }

    void ok();
    void systemInfo() { startSystemInfo(); }

    // Starts the system-information tool, or says that it is unavailable.
    void startSystemInfo();

    platform::NativeWindow* window() const { return window_.get(); }

private:
    platform::Toolkit& toolkit_;
    platform::ProgramStarter& starter_;
    const platform::MachineSettings& machine_;
    std::function<void()> onUnload_;
    WindowController window_;
    bool loaded_ = true;
    bool shown_ = false;  // shown since it was made
};

}  // namespace orvanto
