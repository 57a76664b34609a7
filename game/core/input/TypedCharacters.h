#pragma once
// Characters typed between two frames. The window's text events and the input script put them in a
// short queue behind the frame's last character typed; each frame hands the oldest waiting one on
// once text entry has taken the one before, so a burst typed within one frame reaches a text field
// whole and in order, one character a frame.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

namespace kes {

class TypedCharacters {
public:
    // More than the longest text field takes; what comes beyond is dropped.
    static constexpr size_t kCapacity = 64;

    // One character (Windows-1252; 8 Backspace, 13 Return, 27 Esc); 0 is no character.
    void Push(uint8_t c);
    // Every character of a UTF-8 text event, as Windows-1252 ('?' for one it cannot show).
    void PushUtf8(std::string_view text);
    // Once a frame: the oldest waiting character becomes the last character typed, unless that one
    // has not been taken yet.
    void HandOn();
    // The last character typed, 0 when none; it is taken.
    uint8_t Take();
    // Forgets everything typed so far (a text entry starts afresh).
    void Clear();
    size_t Waiting() const { return queue_.size(); }

private:
    uint8_t last_ = 0;
    std::deque<uint8_t> queue_;
};

// The game's one queue: the frame loop and the input script feed it, the menus' text entry reads it.
TypedCharacters& TypedText();

}  // namespace kes
