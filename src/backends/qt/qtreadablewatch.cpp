// SPDX-License-Identifier: MIT
#include "qt/qtreadablewatch.h"

#include <QSocketNotifier>

namespace orvanto::qt {

namespace {

// Calls a function from Qt's event loop whenever a descriptor is readable, for as long as the
// watch that the factory makes is alive.
class QtReadableWatch final : public posix::ReadableWatch {
public:
    QtReadableWatch(int fd, std::function<void()> onReadable)
        : notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                         [onReadable = std::move(onReadable)] { onReadable(); });
    }

private:
    // Its destruction ends the watching and frees the callback with the connection, but leaves the
    // descriptor open.
    QSocketNotifier notifier_;
};

}  // namespace

posix::WatchReadable readableWatch() {
    return [](int fd, std::function<void()> onReadable) -> std::unique_ptr<posix::ReadableWatch> {
        return std::make_unique<QtReadableWatch>(fd, std::move(onReadable));
    };
}

}  // namespace orvanto::qt
