/*
 * Tests the queue that feeds typed characters to text entry one per frame. Push adds a byte,
 * HandOn offers the next waiting character, and Take returns the offered one once, then 0.
 * TakenOver plays the frame loop for a given count of frames. PushUtf8 turns text into single
 * bytes, with '?' for anything it cannot map.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/input/TypedCharacters.h"

namespace kes {
namespace {

// What the text entry receives over `frames` frames: each frame hands one on and the entry takes it.
std::string TakenOver(TypedCharacters& typed, int frames) {
    std::string taken;
    for (int f = 0; f < frames; ++f) {
        typed.HandOn();
        if (const uint8_t c = typed.Take()) taken += static_cast<char>(c);
    }
    return taken;
}

TEST(TypedCharacters, ABurstComesOutWholeAndInOrderOneAFrame) {
    TypedCharacters typed;
    const std::string burst = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char c : burst) typed.Push(static_cast<uint8_t>(c));
    typed.HandOn();
    EXPECT_EQ(typed.Take(), 'A');
    EXPECT_EQ(typed.Take(), 0) << "one character a frame";
    typed.HandOn();
    // A second hand-on without a Take in between does not skip 'B'.
    typed.HandOn();  // not taken in between: the next one waits
    EXPECT_EQ(typed.Take(), 'B');
    // Forty frames are more than the 34 characters left, so the rest comes out whole.
    EXPECT_EQ(TakenOver(typed, 40), burst.substr(2));
    typed.Push(0);
    // A pushed 0 is dropped, so nothing is waiting.
    EXPECT_EQ(typed.Waiting(), 0u) << "0 is no character";
}

TEST(TypedCharacters, TheQueueIsShortAndClearedWhole) {
    TypedCharacters typed;
    for (int i = 0; i < 100; ++i) typed.Push(static_cast<uint8_t>('a' + i % 26));
    // Of the 100 pushes, only kCapacity are kept.
    EXPECT_EQ(typed.Waiting(), TypedCharacters::kCapacity);
    const std::string kept = TakenOver(typed, 100);
    ASSERT_EQ(kept.size(), TypedCharacters::kCapacity) << "what comes beyond is dropped";
    // The kept characters run a to z and then 'a' again: the earliest pushes survive and the later
    // ones are lost.
    EXPECT_EQ(kept.substr(0, 27), "abcdefghijklmnopqrstuvwxyza");
    typed.Push('x');
    typed.Push('y');
    typed.HandOn();
    // Clear also drops the character already handed on, so Take gives 0.
    typed.Clear();
    EXPECT_EQ(typed.Take(), 0);
    EXPECT_EQ(TakenOver(typed, 3), "");
}

TEST(TypedCharacters, TextEventsBecomeWindows1252OneCharacterEach) {
    struct Case {
        const char* what;
        std::string utf8;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"letters", "Bob", {'B', 'o', 'b'}},
        {"Latin-1 letters", "Jos\xC3\xA9\xC3\xA8", {'J', 'o', 's', 0xE9, 0xE8}},
        {"no-break space, y diaeresis", "\xC2\xA0\xC3\xBF", {0xA0, 0xFF}},
        {"outside Latin-1", "\xC4\x80\xE2\x82\xAC\xF0\x9F\x98\x80!", {'?', '?', '?', '!'}},
        {"C1 control", "\xC2\x85", {'?'}},
        {"stray continuation byte", "\x80" "a", {'?', 'a'}},
        {"cut-short sequence", "a\xC3", {'a', '?'}},
        {"lead without continuation", "\xC3" "a", {'?', 'a'}},
    };
    for (const Case& c : cases) {
        TypedCharacters typed;
        typed.PushUtf8(c.utf8);
        std::vector<uint8_t> got;
        // Ten frames cover the longest expected output, which is five bytes.
        for (int f = 0; f < 10; ++f) {
            typed.HandOn();
            if (const uint8_t b = typed.Take()) got.push_back(b);
        }
        EXPECT_EQ(got, c.bytes) << c.what;
    }
}

}  // namespace
}  // namespace kes
