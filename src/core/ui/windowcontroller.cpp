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
    // The layout is asked first, so the window is never asked about a number outside the layout's
    // controls; -1 for a missing default or cancel button passes through as -1.
    auto pressable = [&](int button) {
        return isButton(layout, button) && window.enabled(button) ? button : -1;
    };
    switch (event.kind) {
        // The number comes back unchecked here; handle() tests it against the bound actions.
        case Kind::Clicked:
        case Kind::RowChosen:
            return event.control;
        case Kind::Enter:
            // A focused button that is disabled gives -1 and does not fall back to the default.
            // With default button 1, Enter in a text box gives 1, but on disabled button 3 it
            // gives -1.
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

// actions_ is sized from the member layout_, as the parameter has been moved from by then; layout_
// must therefore stay declared before actions_.
WindowController::WindowController(platform::Toolkit& toolkit, HandlerGuard& guard,
                                   platform::WindowSpec layout)
    : toolkit_(toolkit),
      guard_(guard),
      layout_(std::move(layout)),
      actions_(layout_.controls.size()) {}

WindowController::~WindowController() = default;

// Throws std::out_of_range for a number outside the layout, negative ones included, since the cast
// makes them huge. A second call for a control replaces its action.
void WindowController::on(int control, std::function<void()> action) {
    actions_.at(static_cast<std::size_t>(control)) = std::move(action);
}

void WindowController::onDrop(std::function<void(const std::string& file)> action) {
    drop_ = std::move(action);
}

void WindowController::make() {
    // Cleared before the early return: a call that release() has already queued still arrives, and
    // free() then does nothing.
    releaseDue_ = false;
    if (window_) return;
    window_ = toolkit_.createWindow(layout_,
                                    [this](const platform::WindowEvent& event) { handle(event); });
}

void WindowController::release(std::function<void()> freed) {
    // While a release is due, a further call is ignored together with its callback; the first
    // one's stays.
    if (!window_ || releaseDue_) return;
    releaseDue_ = true;
    freed_ = std::move(freed);
    // Not now: the handler that asks runs inside the native window's own event.
    toolkit_.later([self = std::weak_ptr<WindowController*>(self_)] {
        if (const auto alive = self.lock()) (*alive)->free();
    });
}

void WindowController::free() {
    if (!releaseDue_ || !window_) return;
    releaseDue_ = false;
    // Filled locally and moved to kept_ only once every control has been read, so a read that
    // throws leaves no half-filled state for restore().
    Kept kept;
    const auto count = layout_.controls.size();
    kept.texts.resize(count);
    kept.enabled.resize(count, true);
    kept.selected.resize(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        const int control = static_cast<int>(i);
        if (layout_.controls[i].kind == platform::ControlKind::ListBox) {
            kept.selected[i] = window_->listIndex(control);
        } else {
            kept.texts[i] = window_->text(control);
        }
        kept.enabled[i] = window_->enabled(control);
    }
    kept_ = std::move(kept);
    // Emptied before it is called, so it runs once. During the call the window still exists and
    // released() is already true.
    if (const auto freed = std::exchange(freed_, nullptr)) freed();
    window_.reset();
}

void WindowController::restore() {
    if (!window_ || !kept_) return;
    // Taken out first: released() turns false here and a second restore() does nothing.
    const Kept kept = std::move(*kept_);
    kept_.reset();
    for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
        const int control = static_cast<int>(i);
        const auto& laidOut = layout_.controls[i];
        if (laidOut.kind == platform::ControlKind::ListBox) {
            if (kept.selected[i] >= 0) window_->listSelect(control, kept.selected[i]);
        } else if (kept.texts[i] != laidOut.text) {
            // A window made again already shows the layout's own text, so only a text that differs
            // is set.
            window_->setText(control, kept.texts[i]);
        }
        if (!kept.enabled[i]) window_->setEnabled(control, false);
    }
}

void WindowController::handle(const platform::WindowEvent& event) {
    guard_.run(window_.get(), [this, &event] {
        // window_ is null while createWindow() still runs, and again while the native window is
        // destroyed, because unique_ptr clears itself before it deletes. Events from those moments
        // are dropped.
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
