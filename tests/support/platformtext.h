// SPDX-License-Identifier: MIT
// The real text rules and file test of the platform the tests run on.
#pragma once

#ifdef _WIN32
#include "platform/win32/winregistry.h"
#include "platform/win32/wintext.h"
namespace orvanto::test {
using PlatformText = win32::WinText;
using PlatformFileTest = win32::WinFileTest;
}  // namespace orvanto::test
#else
#include "platform/posix/icutext.h"
#include "platform/posix/regfile.h"
namespace orvanto::test {
using PlatformText = posix::IcuText;
using PlatformFileTest = posix::PosixFileTest;
}  // namespace orvanto::test
#endif
