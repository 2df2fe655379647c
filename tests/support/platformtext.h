// SPDX-License-Identifier: MIT
// The real text rules of the platform the tests run on.
#pragma once

#ifdef _WIN32
#include "win32/wintext.h"
namespace orvanto::test {
using PlatformText = win32::WinText;
}  // namespace orvanto::test
#else
#include "posix/icutext.h"
namespace orvanto::test {
using PlatformText = posix::IcuText;
}  // namespace orvanto::test
#endif
