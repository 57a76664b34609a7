/*
 * Builds a message box as a DialogTemplate and answers its messages. BoxTemplate measures the
 * text's line count and longest line to choose a width and height. It then places one label and a
 * centred row of buttons whose ids are the box's answers, with the default answer's button styled
 * as default. BoxProc ends the dialog with the clicked button's id, or with RefusingButton when
 * the box is closed.
 */
#include "platform/dialogs/BoxDialog.h"

#include <algorithm>

namespace plat {

namespace {

constexpr int kMargin = 12, kButtonWidth = 80, kButtonHeight = 22, kButtonGap = 8, kLineHeight = 16;
// A line longer than this is wrapped at the box's width rather than widening the box.
constexpr size_t kLongLine = 72;
constexpr int kWrapWidth = 460;

}  // namespace

DialogTemplate BoxTemplate(const MessageBoxCall& call) {
    std::string text = ReadableBoxText(call.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Trailing line breaks are cut off above so they add no empty lines. lines is the number of
    // '\n' plus one, and longest is the longest run of bytes between them.
    size_t lines = 1, longest = 0, run = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    DialogTemplate t;
    t.title = ReadableBoxText(call.caption);
    t.coding = TextCoding::Utf8;
    const std::vector<BoxButton> buttons = BoxButtons(call.flags);
    // Two buttons give 2 × 88 − 8 = 168, with no gap after the last one.
    const int buttonsWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    // A short text is measured and the box widens to show each line whole; a long one wraps.
    const bool wraps = longest > kLongLine;
    const int textWidth = wraps ? kWrapWidth : std::max(buttonsWidth, 200);
    // A single wrapped line of 100 bytes still gets 2 × 16 = 32 of height.
    const int textHeight = static_cast<int>(wraps ? std::max<size_t>(lines, 2) : lines) * kLineHeight;
    t.width = textWidth + 2 * kMargin;
    ControlTemplate label{ControlKind::Static, -1, text, kMargin, kMargin, textWidth, textHeight};
    if (!wraps && lines == 1) label.widest = text;
    t.controls.push_back(label);
    const int top = kMargin + textHeight + kMargin;
    const int defaultAnswer = DefaultButton(call.flags);
    // The buttons are centred. A short text with two buttons makes the box 200 + 24 = 224 wide, so
    // the row starts at (224 − 168) / 2 = 28.
    int x = (t.width - buttonsWidth) / 2;
    for (const BoxButton& b : buttons) {
        t.controls.push_back({ControlKind::Button, b.answer, b.label, x, top, kButtonWidth, kButtonHeight,
                              b.answer == defaultAnswer ? kStyleDefault : 0u});
        x += kButtonWidth + kButtonGap;
    }
    t.height = top + kButtonHeight + kMargin;
    return t;
}

intptr_t BoxProc(Dialog& d, uint32_t msg, uintptr_t wParam, uint32_t flags) {
    if (msg == WM_INITDIALOG) return 1;
    if (msg == WM_CLOSE) {
        d.End(RefusingButton(flags));
        return 1;
    }
    // Only a button click ends the box; every other message is left unhandled by returning 0.
    if (msg != WM_COMMAND || HighWord(wParam) != BN_CLICKED) return 0;
    d.End(LowWord(wParam));
    return 1;
}

}  // namespace plat
