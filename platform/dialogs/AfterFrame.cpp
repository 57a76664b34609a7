#include "platform/dialogs/AfterFrame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <deque>
#include <memory>
#include <utility>

#include "platform/dialogs/Dialog.h"

namespace plat::gui {

namespace {

std::deque<std::function<void()>>& Queue() {
    static std::deque<std::function<void()>> queue;
    return queue;
}

}  // namespace

void AfterFrame(std::function<void()> action) { Queue().push_back(std::move(action)); }

void AfterFrame(Dialog& dialog, std::function<void(Dialog&)> action) {
    AfterFrame([target = &dialog, alive = dialog.Lifetime(), act = std::move(action)] {
        if (!alive.expired()) act(*target);
    });
}

void RunAfterFrame() {
    // Taken out first: an action that opens a modal dialog runs the frames of that dialog, and with
    // them the actions those frames queue, before it returns here.
    std::deque<std::function<void()>> now;
    now.swap(Queue());
    while (!now.empty()) {
        std::function<void()> action = std::move(now.front());
        now.pop_front();
        action();
    }
}

void ClearAfterFrame() { Queue().clear(); }

size_t PendingAfterFrame() { return Queue().size(); }

bool FrameOpen() {
    const ImGuiContext* context = ImGui::GetCurrentContext();
    return context && context->WithinFrameScope;
}

}  // namespace plat::gui
