// SPDX-License-Identifier: MIT
#pragma once

#include "posix/posixsingleinstance.h"

namespace orvanto::qt {

// Qt's event loop watching a descriptor for the single instance's sockets: a QSocketNotifier.
posix::WatchReadable readableWatch();

}  // namespace orvanto::qt
