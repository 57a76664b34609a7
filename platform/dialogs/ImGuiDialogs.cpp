#include "platform/dialogs/ImGuiDialogs.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "platform/dialogs/AfterFrame.h"

namespace plat::gui {

namespace {

ImU32 FromBgr(uint32_t bgr) {
    return IM_COL32(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF, 255);
}

void Remember(Control& c, ImVec2 a, ImVec2 b) {
    c.drawn[0] = a.x;
    c.drawn[1] = a.y;
    c.drawn[2] = b.x;
    c.drawn[3] = b.y;
}
void Remember(Control& c) { Remember(c, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

float TextWidth(const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }
float WrappedHeight(const std::string& text, float width) {
    return ImGui::CalcTextSize(text.c_str(), nullptr, false, std::max(1.0f, width)).y;
}
float FramePaddingX() { return 2 * ImGui::GetStyle().FramePadding.x; }
// The arrow a combo box shows right of its value.
float ComboArrow() { return ImGui::GetFrameHeight(); }

const std::string& CurrentItem(const Control& c) {
    static const std::string none;
    return c.current >= 0 && c.current < static_cast<int>(c.items.size()) ? c.items[static_cast<size_t>(c.current)] : none;
}

// A single-line field or combo box whose value does not fit its width shows the value wrapped over more
// lines; but only one whose widest value needs more than the width it was given (a name): a number
// field is given room for its widest value and never wraps.
bool Wraps(const Control& c, float width) {
    const ControlTemplate& t = c.tmpl;
    float room = width - FramePaddingX();
    if (t.kind == ControlKind::ComboBox) room -= ComboArrow();
    else if (t.kind != ControlKind::Edit || (t.style & (kStyleMultiLine | kStyleNumber))) return false;
    const std::string& value = t.kind == ControlKind::ComboBox ? CurrentItem(c) : c.text;
    return TextWidth(value) > room && (t.widest.empty() || TextWidth(t.widest) > room);
}

// An up-down control's arrows are as wide as a field's frame is high.
float SpinnerWidth() { return ImGui::GetFrameHeight(); }

// The width a control needs to show its text, or its widest value, whole on one line.
float NeedWidth(const Control& c) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ControlTemplate& t = c.tmpl;
    const float line = ImGui::GetTextLineHeight();
    switch (t.kind) {
        case ControlKind::Static:
            // A label whose template holds several lines wraps within its width.
            if (t.widest.empty() && static_cast<float>(t.height) >= 2 * line) return 0;
            return TextWidth(ShownText(t.widest.empty() ? c.text : t.widest));
        case ControlKind::GroupBox: return TextWidth(ShownText(c.text));
        case ControlKind::Button: return TextWidth(ShownText(c.text)) + FramePaddingX();
        case ControlKind::CheckBox:
        case ControlKind::Radio: return ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + TextWidth(ShownText(c.text));
        case ControlKind::Edit:
            // One pixel more for the cursor after the last character.
            return t.widest.empty() || (t.style & kStyleMultiLine) ? 0 : TextWidth(t.widest) + FramePaddingX() + 1;
        case ControlKind::ComboBox: return t.widest.empty() ? 0 : TextWidth(t.widest) + FramePaddingX() + ComboArrow();
        case ControlKind::ListBox:
        case ControlKind::MultiListBox: return t.widest.empty() ? 0 : TextWidth(t.widest) + FramePaddingX() + style.ScrollbarSize;
        case ControlKind::Spinner: return SpinnerWidth();
        default: return 0;
    }
}

// The height a control needs at a width: a label's text, or a field's value that wraps, over its lines.
float NeedHeight(const Control& c, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    if (c.tmpl.kind == ControlKind::Static) return WrappedHeight(ShownText(c.text), width);
    if (!Wraps(c, width)) return c.tmpl.kind == ControlKind::ComboBox ? ImGui::GetFrameHeight() : 0.0f;
    const float arrow = c.tmpl.kind == ControlKind::ComboBox ? ComboArrow() : 0.0f;
    const std::string& value = c.tmpl.kind == ControlKind::ComboBox ? CurrentItem(c) : c.text;
    return WrappedHeight(value, width - FramePaddingX() - arrow) + 2 * style.FramePadding.y;
}

// A value wrapped inside a frame of the field's size; true when clicked.
bool DrawWrappedValue(const std::string& text, ImVec2 size, float rightInset) {
    const bool clicked = ImGui::InvisibleButton("##wrapped", size);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(a, b, ImGui::GetColorU32(ImGui::IsItemHovered() ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg), style.FrameRounding);
    list->PushClipRect(a, b, true);
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(a.x + style.FramePadding.x, a.y + style.FramePadding.y),
                  ImGui::GetColorU32(ImGuiCol_Text), text.c_str(), nullptr, size.x - FramePaddingX() - rightInset);
    list->PopClipRect();
    return clicked;
}

// The lines of a multi-line field wrapped at its width, scrolling down when there are more than it holds;
// true when clicked.
bool DrawWrappedLines(const std::string& text, ImVec2 size, bool enabled) {
    bool clicked = false;
    if (ImGui::BeginChildFrame(ImGui::GetID("##lines"), size)) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopTextWrapPos();
        clicked = enabled && ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    }
    ImGui::EndChildFrame();
    return clicked;
}

// A field whose text is too long for its lines (a single-line value wider than the field, or any
// multi-line text) shows it wrapped at its width until it is clicked; then ImGui's editor, which does not
// wrap, edits it (scrolling), and once the user leaves it it is shown wrapped again. The state of each
// such field: 0 shown wrapped, 1-5 waiting for the keyboard focus asked for, 10 being edited.
bool DrawLongTextEdit(Control& c, std::string* text, ImVec2 size, ImGuiInputTextFlags flags, ImGuiInputTextCallback filter,
                      void* filterData) {
    const bool multiLine = (c.tmpl.style & kStyleMultiLine) != 0;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("##editing");
    int state = storage->GetInt(key, 0);
    if (state == 0 && (multiLine || Wraps(c, size.x))) {
        if (multiLine ? DrawWrappedLines(*text, size, c.enabled) : DrawWrappedValue(*text, size, 0)) storage->SetInt(key, 1);
        return false;
    }
    if (state == 1) ImGui::SetKeyboardFocusHere();
    bool changed;
    if (multiLine) {
        changed = ImGui::InputTextMultiline("##edit", text, size, flags, filter, filterData);
    } else {
        ImGui::SetNextItemWidth(size.x);
        changed = ImGui::InputText("##edit", text, flags, filter, filterData);
    }
    if (ImGui::IsItemActive()) state = 10;
    else if (state == 10 || state >= 5) state = 0;
    else if (state > 0) ++state;
    storage->SetInt(key, state);
    return changed;
}

// Items of lists and combo boxes as they are shown: one too long for the width goes on over more lines,
// broken where ImGui's wrapping breaks a text.
std::vector<std::string> WrappedItems(const std::vector<std::string>& items, float width) {
    std::vector<std::string> shown;
    for (const std::string& item : items) {
        std::string lines;
        const char* at = item.c_str();
        const char* end = at + item.size();
        while (at < end) {
            const char* cut = ImGui::GetFont()->CalcWordWrapPositionA(1.0f, at, end, std::max(1.0f, width));
            if (cut == at) ++cut;  // always one character a line at least
            if (!lines.empty()) lines += '\n';
            lines.append(at, cut);
            at = cut;
            while (at < end && *at == ' ') ++at;
        }
        shown.push_back(std::move(lines));
    }
    return shown;
}

// Typed characters the edit refuses (a letter in a number, one its dialog's coding cannot store) are
// dropped as they are typed or pasted.
struct EditFilter {
    const Dialog* dialog;
    int id;
};
int FilterTyped(ImGuiInputTextCallbackData* data) {
    const EditFilter* f = static_cast<const EditFilter*>(data->UserData);
    return f->dialog->Accepts(f->id, static_cast<char32_t>(data->EventChar)) ? 0 : 1;
}

// An up-down control: an arrow up over an arrow down, each stepping the position (held, they repeat).
bool DrawSpinner(int* position, ImVec2 size) {
    bool moved = false;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = SpinnerWidth(), half = static_cast<float>(static_cast<int>(size.y / 2));
    const float s = std::min(w, half) * 0.3f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    ImGui::PushButtonRepeat(true);
    ImGui::BeginGroup();
    if (ImGui::Button("##up", ImVec2(w, half))) ++*position, moved = true;
    const float cx = at.x + w / 2, up = at.y + half / 2;
    list->AddTriangleFilled(ImVec2(cx - s, up + s / 2), ImVec2(cx + s, up + s / 2), ImVec2(cx, up - s / 2), ink);
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + half));
    if (ImGui::Button("##down", ImVec2(w, size.y - half))) --*position, moved = true;
    const float down = at.y + half + (size.y - half) / 2;
    list->AddTriangleFilled(ImVec2(cx - s, down - s / 2), ImVec2(cx + s, down - s / 2), ImVec2(cx, down + s / 2), ink);
    ImGui::EndGroup();
    ImGui::PopButtonRepeat();
    return moved;
}

}  // namespace

void UseDialogLook(const char* fontFile) {
    ImGuiIO& io = ImGui::GetIO();
    // Every letter of Windows-1252, the code page of the texts the dialogs show: Latin-1 and the
    // punctuation, currency and letters it puts in 0x80-0x9F.
    static const ImWchar kWindows1252[] = {0x0020, 0x00FF, 0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x0178, 0x017D, 0x017E,
                                           0x0192, 0x0192, 0x02C6, 0x02C6, 0x02DC, 0x02DC, 0x2013, 0x2014, 0x2018, 0x201A,
                                           0x201C, 0x201E, 0x2020, 0x2022, 0x2026, 0x2026, 0x2030, 0x2030, 0x2039, 0x203A,
                                           0x20AC, 0x20AC, 0x2122, 0x2122, 0};
    if (!fontFile || !io.Fonts->AddFontFromFileTTF(fontFile, kDialogFontPixels, nullptr, kWindows1252)) io.Fonts->AddFontDefault();
    ImGuiStyle& style = ImGui::GetStyle();
    style.FramePadding = ImVec2(3, 1);
    style.ItemInnerSpacing = ImVec2(3, 3);
    style.ScrollbarSize = 10;
}

void MakeBoxesOpaque() {
    for (const ImGuiCol opaque :
         {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed})
        ImGui::GetStyle().Colors[opaque].w = 1.0f;
}

void DrawPanelWindow(Dialog& dialog, float x, float y, float w, float h) {
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
    if (ImGui::Begin("##panel", nullptr, flags)) {
        // Another plug-in's panel in the window starts at its top, not where the last one was scrolled.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID shown = ImGui::GetID("##shown"), title = ImGui::GetID(dialog.Template().title.c_str());
        if (storage->GetInt(shown) != static_cast<int>(title)) {
            storage->SetInt(shown, static_cast<int>(title));
            ImGui::SetScrollY(0);
        }
        DrawControls(dialog);
    }
    ImGui::End();
    ImGui::PopStyleVar();
}

DialogLayout LayOutForFont(const Dialog& dialog, float available) {
    return LayOutDialog(dialog, available, {NeedWidth, NeedHeight});
}

void DrawControls(Dialog& dialog) {
    // Where the template's (0, 0) lies in the window's own coordinates, which SetCursorPos scrolls
    // itself: the content start without the scroll it already holds (counted twice, a scrolled panel
    // would move twice as far as its scroll and snap back the next frame).
    const ImVec2 start = ImGui::GetCursorStartPos();
    const ImVec2 origin(start.x + ImGui::GetScrollX(), start.y + ImGui::GetScrollY());
    // The procedure may change the controls while it is notified: walk by index and look each up again.
    const size_t count = dialog.Controls().size();
    // Laid out for the width the window gives its content.
    const DialogLayout layout = LayOutForFont(dialog, ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x);
    for (size_t i = 0; i < count; ++i) {
        Control& c = dialog.Controls()[i];
        if (!c.visible) continue;
        const int id = c.tmpl.id;
        const ControlTemplate t = c.tmpl;
        ImGui::PushID(static_cast<int>(i));
        const LayoutBox& box = layout.boxes[i];
        ImGui::SetCursorPos(ImVec2(origin.x + box.left, origin.y + box.top));
        const ImVec2 size(box.Width(), box.Height());
        if (!c.enabled) ImGui::BeginDisabled();
        switch (t.kind) {
            case ControlKind::Static:
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + size.x);
                ImGui::TextUnformatted(ShownText(c.text).c_str());
                ImGui::PopTextWrapPos();
                Remember(c);
                break;
            case ControlKind::GroupBox: {
                ImGui::TextUnformatted(ShownText(c.text).c_str());
                const ImVec2 p = ImGui::GetItemRectMin();
                ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + size.x, p.y + size.y), ImGui::GetColorU32(ImGuiCol_Border));
                Remember(c, p, ImVec2(p.x + size.x, p.y + size.y));  // the frame, caption included
                break;
            }
            case ControlKind::Picture: {
                const bool clicked = ImGui::InvisibleButton("##picture", size);
                Remember(c);
                ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), FromBgr(c.colour));
                if (clicked) AfterFrame(dialog, [id](Dialog& d) { d.UserClick(id); });
                break;
            }
            case ControlKind::Image: {
                ImGui::Dummy(size);
                Remember(c);
                if (!c.image || c.image->Empty()) break;
                // Drawn as blocks of at most 256 across, so that a large map stays cheap to show.
                const Bitmap& b = *c.image;
                const int step = std::max(1, std::max(b.width, b.height) / 256);
                const ImVec2 at = ImGui::GetItemRectMin();
                ImDrawList* list = ImGui::GetWindowDrawList();
                for (int y = 0; y < b.height; y += step)
                    for (int x = 0; x < b.width; x += step) {
                        const uint32_t argb = b.Pixel(x, y);
                        const ImU32 colour = IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 255);
                        list->AddRectFilled(ImVec2(at.x + static_cast<float>(x), at.y + static_cast<float>(y)),
                                            ImVec2(at.x + static_cast<float>(x + step), at.y + static_cast<float>(y + step)), colour);
                    }
                break;
            }
            case ControlKind::Button: {
                const bool clicked = ImGui::Button(ShownText(c.text).c_str(), size);
                Remember(c);
                if (clicked) AfterFrame(dialog, [id](Dialog& d) { d.UserClick(id); });
                break;
            }
            case ControlKind::CheckBox:
            case ControlKind::Radio: {
                bool on = c.checked;
                const std::string label = ShownText(c.text);
                const bool clicked = t.kind == ControlKind::CheckBox ? ImGui::Checkbox(label.c_str(), &on)
                                                                     : ImGui::RadioButton(label.c_str(), c.checked);
                Remember(c);
                if (clicked) AfterFrame(dialog, [id](Dialog& d) { d.UserClick(id); });
                break;
            }
            case ControlKind::Edit: {
                std::string text = c.text;
                ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackCharFilter;
                if (t.style & kStyleReadOnly) flags |= ImGuiInputTextFlags_ReadOnly;
                EditFilter filter{&dialog, id};
                const bool changed = DrawLongTextEdit(c, &text, size, flags, FilterTyped, &filter);
                Remember(c);
                if (ImGui::IsItemActivated()) AfterFrame(dialog, [id](Dialog& d) { d.UserSetFocus(id); });
                if (changed) AfterFrame(dialog, [id, text](Dialog& d) { d.UserType(id, text); });
                break;
            }
            case ControlKind::ListBox:
            case ControlKind::MultiListBox: {
                if (ImGui::BeginListBox("##list", size)) {
                    const std::vector<std::string> items = WrappedItems(c.items, ImGui::GetContentRegionAvail().x);
                    for (size_t n = 0; n < items.size(); ++n) {
                        const Control* now = dialog.Find(id);
                        const bool selected = now && (t.kind == ControlKind::MultiListBox
                                                          ? (n < now->selected.size() && now->selected[n])
                                                          : now->current == static_cast<int>(n));
                        ImGui::PushID(static_cast<int>(n));
                        if (ImGui::Selectable(items[n].c_str(), selected)) {
                            if (t.kind == ControlKind::MultiListBox) {
                                std::vector<int> sel = dialog.SelectedItems(id);
                                auto it = std::find(sel.begin(), sel.end(), static_cast<int>(n));
                                if (it != sel.end()) sel.erase(it);
                                else sel.push_back(static_cast<int>(n));
                                std::sort(sel.begin(), sel.end());
                                AfterFrame(dialog, [id, sel](Dialog& d) { d.UserSelectMany(id, sel); });
                            } else {
                                AfterFrame(dialog, [id, n](Dialog& d) { d.UserSelect(id, static_cast<int>(n)); });
                            }
                        }
                        ImGui::PopID();
                    }
                    ImGui::EndListBox();
                }
                if (Control* now = dialog.Find(id)) Remember(*now);
                break;
            }
            case ControlKind::ComboBox: {
                ImGui::SetNextItemWidth(size.x);
                const std::string preview = CurrentItem(c);
                // Wrapped for the list dropped down, as wide as the box (less its padding and a scroll bar).
                const std::vector<std::string> items =
                    WrappedItems(c.items, size.x - 2 * ImGui::GetStyle().WindowPadding.x - ImGui::GetStyle().ScrollbarSize);
                // A value too long for one line: a frame as tall as its lines, the value wrapped in it.
                const bool wraps = Wraps(c, size.x);
                ImDrawList* list = ImGui::GetWindowDrawList();
                const ImVec2 at = ImGui::GetCursorScreenPos();
                const ImGuiStyle& style = ImGui::GetStyle();
                if (wraps) ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, (size.y - ImGui::GetFontSize()) / 2));
                // The list drops down as wide as the box, its items wrapped (8 lines high at most).
                ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, 0), ImVec2(size.x, 8 * ImGui::GetTextLineHeightWithSpacing() + 2 * style.WindowPadding.y));
                const bool open = ImGui::BeginCombo("##combo", wraps ? "" : preview.c_str(), wraps ? ImGuiComboFlags_NoArrowButton : 0);
                if (wraps) {
                    ImGui::PopStyleVar();
                    const ImVec2 end(at.x + size.x, at.y + size.y);
                    list->PushClipRect(at, end, true);
                    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                                  ImGui::GetColorU32(ImGuiCol_Text), preview.c_str(), nullptr, size.x - FramePaddingX() - ComboArrow());
                    const float s = ImGui::GetFontSize() * 0.35f, cx = end.x - ComboArrow() / 2, cy = at.y + ImGui::GetFrameHeight() / 2;
                    list->AddTriangleFilled(ImVec2(cx - s, cy - s / 2), ImVec2(cx + s, cy - s / 2), ImVec2(cx, cy + s / 2), ImGui::GetColorU32(ImGuiCol_Text));
                    list->PopClipRect();
                }
                if (Control* now = dialog.Find(id)) Remember(*now);
                if (open) {
                    // Escape closes the list dropped down, and only the list.
                    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
                    for (size_t n = 0; n < items.size(); ++n) {
                        ImGui::PushID(static_cast<int>(n));
                        if (ImGui::Selectable(items[n].c_str(), dialog.Current(id) == static_cast<int>(n)))
                            AfterFrame(dialog, [id, n](Dialog& d) { d.UserSelect(id, static_cast<int>(n)); });
                        ImGui::PopID();
                    }
                    ImGui::EndCombo();
                }
                break;
            }
            case ControlKind::Trackbar: {
                int position = c.position;
                ImGui::SetNextItemWidth(size.x);
                const bool moved = ImGui::SliderInt("##track", &position, c.minimum, c.maximum);
                Remember(c);
                if (moved) AfterFrame(dialog, [id, position](Dialog& d) { d.UserMoveTrackbar(id, position); });
                break;
            }
            case ControlKind::Spinner: {
                int position = c.position;
                const bool moved = DrawSpinner(&position, size);
                Remember(c);
                if (moved) AfterFrame(dialog, [id, position](Dialog& d) { d.UserSpin(id, position); });
                break;
            }
        }
        if (!c.enabled) ImGui::EndDisabled();
        ImGui::PopID();
        if (dialog.Ended()) break;
    }
    // The window's content reaches the dialog's bottom, group frames and margin included (the cursor
    // placed there is the content's extent), so that a scrolled window shows the last frame whole.
    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + layout.height));
}

void DrawDialogWindow(Dialog& dialog, float x, float y) {
    // A dialog larger than the display (a viewer of a big picture) is shown as large as the display
    // allows and scrolls; it is moved in from (x, y) so that all of its window is on the screen.
    const DialogLayout layout = LayOutForFont(dialog, static_cast<float>(dialog.Template().width));
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 size(std::min(layout.width + 16, std::max(display.x, 64.0f)), std::min(layout.height + 40, std::max(display.y, 64.0f)));
    const ImVec2 place(std::clamp(x, 0.0f, std::max(0.0f, display.x - size.x)), std::clamp(y, 0.0f, std::max(0.0f, display.y - size.y)));
    ImGui::SetNextWindowPos(place, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
    bool open = true;
    const std::string title = dialog.Template().title + "###dialog" + std::to_string(reinterpret_cast<uintptr_t>(&dialog));
    if (ImGui::Begin(title.c_str(), &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar)) {
        // While a list of the dialog is dropped down, Escape and Enter are the list's: Escape closes it.
        const bool listOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        DrawControls(dialog);
        if (!listOpen && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) open = false;
            else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) && !ImGui::IsAnyItemActive())
                AfterFrame(dialog, [](Dialog& d) { d.UserEnter(); });
        }
    }
    ImGui::End();
    if (!open && !dialog.Ended()) AfterFrame(dialog, [](Dialog& d) { if (!d.Ended()) d.UserClose(); });
}

int DrawMenuItems(Menu& menu) {
    int chosen = 0;
    for (size_t i = 0; i < menu.items.size(); ++i) {
        MenuItem& item = menu.items[i];
        ImGui::PushID(static_cast<int>(i));
        if (item.separator) {
            ImGui::Separator();
        } else if (item.submenu) {
            if (ImGui::BeginMenu(ShownText(item.text).c_str(), !item.grayed)) {
                if (int c = DrawMenuItems(*item.submenu)) chosen = c;
                ImGui::EndMenu();
            }
        } else if (item.inert) {
            ImGui::TextDisabled("%s", ShownText(item.text).c_str());
        } else if (ImGui::MenuItem(ShownText(item.text).c_str(), nullptr, item.checked, !item.grayed)) {
            chosen = item.id;
        }
        ImGui::PopID();
    }
    return chosen;
}

int DrawMenuBar(Menu& menu, float* barHeight) {
    int chosen = 0;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.0f, (kMenuBarHeight - ImGui::GetFontSize()) / 2)));
    const bool open = ImGui::BeginMainMenuBar();
    ImGui::PopStyleVar();
    if (open) {
        chosen = DrawMenuItems(menu);
        if (barHeight) *barHeight = ImGui::GetWindowSize().y;
        ImGui::EndMainMenuBar();
    }
    return chosen;
}

void DrawBitmap(const Bitmap& bitmap, ImVec2 at) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            const uint32_t argb = bitmap.Pixel(x, y);
            if ((argb >> 24) == 0) continue;
            const ImU32 colour = IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
            const ImVec2 p(at.x + static_cast<float>(x), at.y + static_cast<float>(y));
            list->AddRectFilled(p, ImVec2(p.x + 1, p.y + 1), colour);
        }
}

int DrawToolbar(Toolbar& toolbar, const std::vector<std::string>& labels, float x, float y, float height) {
    int chosen = 0;
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x - x, height));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 3));
    if (ImGui::Begin("##toolbar", nullptr, flags)) {
        const std::vector<ToolButton> buttons = toolbar.Buttons();
        for (size_t i = 0; i < buttons.size(); ++i) {
            const ToolButton& b = buttons[i];
            if (i) ImGui::SameLine();
            if (!b.command) {
                ImGui::TextDisabled("|");
                continue;
            }
            const std::string label = i < labels.size() && !labels[i].empty() ? ShownText(labels[i]) : std::to_string(b.command);
            ImGui::PushID(static_cast<int>(i));
            if (b.checked) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            if (!b.enabled) ImGui::BeginDisabled();
            if (const Bitmap* image = toolbar.ImageOf(b)) {
                // The picture on a button of its size plus a border; the label becomes the tooltip.
                const float side = std::max(height - 8.0f, static_cast<float>(image->height) + 4.0f);
                const ImVec2 at = ImGui::GetCursorScreenPos();
                if (ImGui::Button("##image", ImVec2(side, side))) chosen = toolbar.Press(b.command);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", label.c_str());
                DrawBitmap(*image, ImVec2(at.x + (side - static_cast<float>(image->width)) / 2,
                                          at.y + (side - static_cast<float>(image->height)) / 2));
            } else if (ImGui::Button(label.c_str())) {
                chosen = toolbar.Press(b.command);
            }
            if (!b.enabled) ImGui::EndDisabled();
            if (b.checked) ImGui::PopStyleColor();
            ImGui::PopID();
        }
    }
    ImGui::End();
    ImGui::PopStyleVar();
    return chosen;
}

void DrawStatusBar(const StatusBar& bar, float x, float y, float width, float height) {
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 2));
    if (ImGui::Begin("##status", nullptr, flags)) ImGui::TextUnformatted(bar.text.c_str());
    ImGui::End();
    ImGui::PopStyleVar();
}

}  // namespace plat::gui

namespace plat::gui {

bool GuiTakesPressAt(float x, float y) {
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return false;
    if (!context->OpenPopupStack.empty()) return true;
    for (const ImGuiWindow* w : context->Windows) {
        // Active: drawn by the last frame (ImGui's unused fallback window is not).
        if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
        if (w->OuterRectClipped.Contains(ImVec2(x, y))) return true;
    }
    return false;
}

}  // namespace plat::gui
