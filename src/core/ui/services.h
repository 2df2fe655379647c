// SPDX-License-Identifier: MIT
#pragma once

#include "platform/machinesettings.h"
#include "platform/programstarter.h"
#include "platform/settingsstore.h"
#include "platform/text.h"
#include "platform/toolkit.h"
#include "platform/trayservice.h"

namespace orvanto {

// What the windows need from the platform.
struct Services {
    platform::Toolkit& toolkit;
    platform::TrayService& tray;
    platform::SettingsStore& store;
    platform::ProgramStarter& starter;
    const platform::Text& text;
    const platform::MachineSettings& machine;
};

}  // namespace orvanto
