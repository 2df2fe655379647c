// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/programstarter.h"
#include "platform/registry.h"
#include "platform/toolkit.h"
#include "ui/services.h"
#include "ui/windowcontroller.h"

namespace orvanto {

// The About window: the product's texts, "OK", and "System Info..." which starts the system's
// information tool as the registry names it.
class FrmAbout {
public:
    enum Control : int {
        lblTitle,
        lblVersion,
        lblDescription,
        Line1_0,
        lblDisclaimer,
        cmdOK,
        Label1,
        cmdSysInfo,
        Label2,
        kControlCount
    };

    static constexpr const char* kUnavailable = "System Information Is Unavailable At This Time";

    // The window's layout, in twips, with the maker's texts this build carries.
    static platform::WindowSpec layout();

    // `onUnload` runs when "OK" has unloaded the window; its events run inside `guard`.
    FrmAbout(Services services, HandlerGuard& guard, std::function<void()> onUnload);
    ~FrmAbout();

    // Shows the window, modeless; the first time, it is made.
    void show();
    // False once "OK" has unloaded it.
    bool loaded() const { return loaded_; }

    void cmdOK_Click();
    void cmdSysInfo_Click() { StartSysInfo(); }

    // Starts the system-information tool, or says that it is unavailable.
    void StartSysInfo();

    // Reads one registry value into KeyVal: text as it is, a DWORD in hexadecimal, any other
    // type leaves KeyVal as passed. Returns false, KeyVal empty, when the key or value cannot be
    // read. Throws std::runtime_error for a value of size 0, which has no last byte to test.
    bool GetKeyValue(platform::Registry::Root KeyRoot, const std::string& KeyName,
                     const std::string& SubKeyRef, std::string& KeyVal);

    platform::NativeWindow* window() const { return window_.get(); }

private:
    platform::Toolkit& toolkit_;
    platform::ProgramStarter& starter_;
    platform::Registry& registry_;
    const platform::FileTest& files_;
    std::function<void()> onUnload_;
    WindowController window_;
    bool loaded_ = true;
};

}  // namespace orvanto
