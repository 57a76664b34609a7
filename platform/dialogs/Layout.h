#pragma once
// Where a dialog's controls go on screen. The template places each control for the width its designer
// saw; at run time a field must show its widest value whole (a coordinate at the end of its range, a name
// of its greatest length) in the font the front end draws with, and a panel may be wider than the
// template. The layout keeps the template's arrangement and changes only what must change:
//   - a control is as wide as its text needs (never narrower than its template); a field or list that
//     reached its group's right edge in the template reaches it again when the group widens;
//   - controls on one line move right as those before them grow; a label and the field after it (and
//     the spinner after that) stay together;
//   - a line too long for its group continues on a new line below, at the line's left edge, and a
//     control whose text needs more than a whole line wraps its text and grows taller;
//   - everything below a line that grew moves down by as much, and each group box grows round its
//     controls; the dialog's height follows, so that a panel scrolls down to its last frame.
// The front end measures; this file only places, so that it can be tested without a font.
#include <functional>
#include <vector>

#include "platform/dialogs/Dialog.h"

namespace plat {

struct LayoutBox {
    float left = 0, top = 0, right = 0, bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

struct ControlNeeds {
    // The width the control needs to show its text whole on one line (0: its template width will do).
    std::function<float(const Control&)> width;
    // The height it needs at a given width (its text wrapped there); 0: its template height will do.
    std::function<float(const Control&, float width)> height;
};

struct DialogLayout {
    std::vector<LayoutBox> boxes;  // one per control, in dialog units from the dialog's top left
    float width = 0;               // of what is placed, at least the template's
    float height = 0;              // likewise, with the template's margin below its lowest control
};

// Lays the dialog's visible controls out for a client area `available` wide (hidden ones keep their
// template box, moved down with what is above them).
DialogLayout LayOutDialog(const Dialog& dialog, float available, const ControlNeeds& needs);

}  // namespace plat
