#pragma once
// Draws the dialog layer's models with Dear ImGui inside the caller's frame (between ImGui::NewFrame and
// ImGui::Render). What the user does is handed to the models' User* operations once the frame is
// finished (AfterFrame.h: the caller runs RunAfterFrame after ImGui::Render), so a drawn dialog and a
// scripted one go through the same notifications, and a procedure may open a modal dialog from them.
#include <string>
#include <vector>

#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/Layout.h"
#include "platform/dialogs/Menu.h"

struct ImVec2;

namespace plat::gui {

// The height of the dialog font in pixels.
inline constexpr float kDialogFontPixels = 12.0f;
// The main menu bar keeps its height whatever the font: scripts and tests place the pointer in the
// windows below it by pixel.
inline constexpr float kMenuBarHeight = 19.0f;

// The look of the dialog layer's windows, set once after the ImGui context is made: the proportional
// font in fontFile (ImGui's own font when it cannot be read) at a size whose labels fit the widths the
// templates give them, and frames tight enough for edits and check boxes 16 pixels high.
void UseDialogLook(const char* fontFile);
// Windows, open lists and title bars hide what lies beneath them: ImGui's own colours let the labels
// and lines behind an open list or a box show through.
void MakeBoxesOpaque();

// The bitmap's pixels at a screen position in the current ImGui window (transparent pixels left out).
void DrawBitmap(const Bitmap& bitmap, ImVec2 at);

// Where DrawControls puts the dialog's controls in a client area `available` pixels wide, measured with
// the current font: each field as wide as its widest value (Layout.h).
DialogLayout LayOutForFont(const Dialog& dialog, float available);
// The dialog's controls, laid out for the current ImGui window's width, inside it; the window's content
// reaches the bottom of the dialog, so that a window smaller than the dialog scrolls to its end.
void DrawControls(Dialog& dialog);
// The dialog as a fixed window without a title at (x, y), w x h, as the editor shows a plug-in's panel:
// a panel taller than the window scrolls, with the scroll bar or the mouse wheel.
void DrawPanelWindow(Dialog& dialog, float x, float y, float w, float h);
// The dialog as a window of its own at (x, y), moved in so that it stays on the display, and no larger
// than the display (it scrolls); a click on the close box or Escape sends WM_CLOSE.
void DrawDialogWindow(Dialog& dialog, float x, float y);
// The main menu bar; the command chosen this frame, or 0.
int DrawMenuBar(Menu& menu, float* barHeight = nullptr);
// The items of a popup (inside ImGui::BeginPopup); the command chosen, or 0.
int DrawMenuItems(Menu& menu);
// A row of buttons showing their pictures (a button without one shows its label; the label is the
// picture's tooltip); the command pressed, or 0. Checked buttons are drawn pressed.
int DrawToolbar(Toolbar& toolbar, const std::vector<std::string>& labels, float x, float y, float height);
void DrawStatusBar(const StatusBar& bar, float x, float y, float width, float height);

// True when a press at (x, y) belongs to the GUI: a popup or menu is open, or a window drawn by the last
// frame lies under the point. Asked with the press's own position, so that a press made right after
// the pointer came from a GUI window goes to what lies under it, not to the window ImGui last saw it on.
bool GuiTakesPressAt(float x, float y);

}  // namespace plat::gui
