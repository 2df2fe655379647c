// SPDX-License-Identifier: MIT
// The program's arguments on any bytes, one argument per NUL-separated part: every start is one
// of the few it may be, with the status that goes with it, and a refusal says why before the
// usage.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tray/startrequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> arguments;
    for (std::size_t start = 0; start < input.size();) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        arguments.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    using Action = orvanto::StartRequest::Action;
    const orvanto::StartRequest request = orvanto::parseStartArguments(arguments);
    const std::string usage = orvanto::kUsage;
    switch (request.action) {
        case Action::Run:
            if (request.status != 0 || !request.text.empty() || arguments.size() > 1) std::abort();
            if (request.askedFor != (arguments.size() == 1)) std::abort();
            break;
        case Action::Print:
            if (request.status != 0 || request.text.empty() || arguments.size() != 1) std::abort();
            break;
        case Action::Fail:
            if (request.status != 2 || request.text.rfind("orvanto: ", 0) != 0) std::abort();
            if (request.text.size() < usage.size() ||
                request.text.compare(request.text.size() - usage.size(), usage.size(), usage) !=
                    0) {
                std::abort();
            }
            break;
    }
    return 0;
}
