#pragma once
// What the user does during a GUI frame is carried out after it.
//
// A click on a drawn control, a menu item or a toolbar button is seen while Dear ImGui builds a frame,
// but what it starts may open a modal dialog, a file chooser or a message box, which draw frames of
// their own: one opened there would begin a frame inside the frame that is still being built. So the
// front end only queues the action while it draws; whoever owns the frame runs the queue once the
// frame is finished (after ImGui::Render), where a modal dialog may be opened as from a menu command.
// Menus, panels, dialogs and the viewports' menus all go through this one queue, in the order the user
// acted.
#include <cstddef>
#include <functional>

namespace plat {
class Dialog;
}

namespace plat::gui {

// Queues an action for the end of the current frame.
void AfterFrame(std::function<void()> action);
// Queues an action on a dialog; it is dropped when the dialog no longer exists by then (its plug-in
// was switched off, or an earlier action of the same frame closed it).
void AfterFrame(Dialog& dialog, std::function<void(Dialog&)> action);

// Runs the queued actions in order. Actions queued while they run (by the frames of a modal dialog one
// of them opens) are run by those frames or by the next call. Call it outside a frame only.
void RunAfterFrame();
// Forgets every queued action (a program ending on a signal leaves them undone).
void ClearAfterFrame();
size_t PendingAfterFrame();

// True between ImGui::NewFrame and ImGui::Render (or EndFrame) of the current ImGui context.
bool FrameOpen();

}  // namespace plat::gui
