// SPDX-License-Identifier: MIT
// Compiled with the core's include roots alone: a backend header is not there, so this must fail.
#include "posix/filestore.h"
#include "store/entrytable.h"
