// SPDX-License-Identifier: MIT
#include "ui/windowcontroller.h"

#include <utility>

namespace orvanto {

namespace {

using Kind = platform::WindowEvent::Kind;

bool isButton(const platform::WindowSpec& layout, int control) {
    return control >= 0 && static_cast<std::size_t>(control) < layout.controls.size() &&
           layout.controls[static_cast<std::size_t>(control)].kind == platform::ControlKind::Button;
}

}  // namespace

int actionFor(const platform::WindowSpec& layout, const platform::NativeWindow& window,
              const platform::WindowEvent& event) {
    auto pressable = [&](int button) {
        return isButton(layout, button) && window.enabled(button) ? button : -1;
    };
    switch (event.kind) {
        case Kind::Clicked:
        case Kind::RowChosen:
            return event.control;
        case Kind::Enter:
            return isButton(layout, event.control) ? pressable(event.control)
                                                   : pressable(layout.defaultButton);
        case Kind::Escape:
            return pressable(layout.cancelButton);
        case Kind::CloseRequested:
            return layout.controlBox ? pressable(layout.cancelButton) : -1;
        case Kind::FileDropped:
            break;
    }
    return -1;
}

WindowController::WindowController(platform::Toolkit& toolkit, HandlerGuard& guard,
                                   platform::WindowSpec layout)
    : toolkit_(toolkit),
      guard_(guard),
      layout_(std::move(layout)),
      actions_(layout_.controls.size()) {}

WindowController::~WindowController() = default;

void WindowController::on(int control, std::function<void()> action) {
    actions_.at(static_cast<std::size_t>(control)) = std::move(action);
}

void WindowController::onDrop(std::function<void(const std::string& file)> action) {
    drop_ = std::move(action);
}

void WindowController::make() {
    if (window_) return;
    window_ = toolkit_.createWindow(layout_,
                                    [this](const platform::WindowEvent& event) { handle(event); });
}

void WindowController::handle(const platform::WindowEvent& event) {
    guard_.run(window_.get(), [this, &event] {
        if (!window_) return;
        if (event.kind == Kind::FileDropped) {
            if (layout_.takesDroppedFiles && drop_) drop_(event.file);
            return;
        }
        const int control = actionFor(layout_, *window_, event);
        if (control < 0 || static_cast<std::size_t>(control) >= actions_.size()) return;
        // Copied: the action may unbind or replace itself.
        const auto action = actions_[static_cast<std::size_t>(control)];
        if (action) action();
    });
}

}  // namespace orvanto
