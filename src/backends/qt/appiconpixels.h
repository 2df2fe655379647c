// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace orvanto::qt {

// The icon's renderings at the sizes of kAppIconSizes up to kLargestKeptSize, which orvanto_icons
// writes into the program at build time from renderAppIcon: premultiplied ARGB pixels, row after
// row. Showing them costs neither drawing nor the pages of the drawing code. Null for a size
// that is not kept.
const std::uint32_t* appIconPixels(int size);

}  // namespace orvanto::qt
