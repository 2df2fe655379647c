// SPDX-License-Identifier: MIT
// Compiled with the core's include roots alone: the core and the seams are there.
#include "platform/toolkit.h"
#include "store/entrytable.h"
