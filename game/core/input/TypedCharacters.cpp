#include "game/core/input/TypedCharacters.h"

namespace kes {

namespace {

// The length of the UTF-8 sequence a lead byte starts (1 for a stray continuation byte, so that
// damaged text still moves on).
size_t SequenceLength(uint8_t lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

void TypedCharacters::Push(uint8_t c) {
    if (c != 0 && queue_.size() < kCapacity) queue_.push_back(c);
}

void TypedCharacters::PushUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<uint8_t>(text[pos]);
        if (lead < 0x80) {
            Push(lead);
            ++pos;
            continue;
        }
        size_t length = SequenceLength(lead);
        bool whole = pos + length <= text.size();
        for (size_t i = 1; whole && i < length; ++i) whole = (static_cast<uint8_t>(text[pos + i]) & 0xC0) == 0x80;
        if (!whole) length = 1;
        // Only the Latin-1 letters (U+00A0 to U+00FF, two bytes) have a Windows-1252 byte of their own.
        uint8_t byte = '?';
        if (whole && length == 2) {
            const uint32_t cp = ((lead & 0x1Fu) << 6) | (static_cast<uint8_t>(text[pos + 1]) & 0x3Fu);
            if (cp >= 0xA0 && cp <= 0xFF) byte = static_cast<uint8_t>(cp);
        }
        Push(byte);
        pos += length;
    }
}

void TypedCharacters::HandOn() {
    if (last_ != 0 || queue_.empty()) return;
    last_ = queue_.front();
    queue_.pop_front();
}

uint8_t TypedCharacters::Take() {
    const uint8_t c = last_;
    last_ = 0;
    return c;
}

void TypedCharacters::Clear() {
    last_ = 0;
    queue_.clear();
}

TypedCharacters& TypedText() {
    static TypedCharacters queue;
    return queue;
}

}  // namespace kes
