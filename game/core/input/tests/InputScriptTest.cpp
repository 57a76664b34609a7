/*
 * Tests the text format of input scripts and how a loaded script drives input frame by frame.
 * ParseInputScript turns lines of a frame, a kind and its arguments into ScriptEvents sorted by
 * frame. LoadInputScript reads such a file, and each InputScriptFrame followed by InputPoll
 * delivers the events due at that frame to bindings and to the typed-character queue. Every test
 * that loads a script calls InputInit first and ends with UnloadInputScript, then InputShutdown,
 * then removes its temporary file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "game/core/input/Input.h"
#include "game/core/input/InputScript.h"
#include "game/core/input/TypedCharacters.h"

namespace kes {
namespace {

// Comments, blank lines, CRLF endings and lower-case key names are all accepted. Events sort by
// frame (2, 2, 3, 3, 5, 7, 20), and events on one frame keep their file order, so the axis line
// comes before the pov line.
TEST(InputScript, ParsesEveryEventAndOrdersByFrame) {
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript("# comment\n\n20 key f12 down\r\n3 mouse 1 up\n3 move -4 9\n5 joy 31 down\n"
                                 "2 axis RZ -1000\n2 pov 3 -1\n7 key PGUP down\n",
                                 &events, &error))
        << error;
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].kind, ScriptEvent::Kind::Axis);
    EXPECT_EQ(events[0].index, 3u);
    EXPECT_EQ(events[1].kind, ScriptEvent::Kind::Pov);
    EXPECT_EQ(events[1].a, -1);
    EXPECT_EQ(events[2].kind, ScriptEvent::Kind::MouseButton);
    EXPECT_EQ(events[3].b, 9);
    // PGUP is the sixth event by frame and has code 201. The f12 line, last by frame, has code 88,
    // and "down" gives a = 1.
    EXPECT_EQ(events[5].index, 201u);
    EXPECT_EQ(events[6].frame, 20u);
    EXPECT_EQ(events[6].index, 88u);
    EXPECT_EQ(events[6].a, 1);
}

TEST(InputScript, RejectsBadLinesWithTheirNumber) {
    const char* bad[] = {"x key 1 down", "1 key 256 down", "1 key NOSUCH down", "1 key 1 sideways",
                         "1 mouse 4 down", "1 joy 32 up", "1 axis w 3", "1 axis x 1001", "1 pov 4 0",
                         "1 move 1", "1 jump", "1 char 0", "1 char 256", "1 char", "0 key 1 down", "1", "99999999999999 key 1 down",
                         "1 wait 0 events.txt page 13", "1 wait 1 events.txt", "1 wait x events.txt page 13"};
    for (const char* line : bad) {
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(ParseInputScript(std::string("1 key 2 down\n") + line, &events, &error)) << line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
        EXPECT_TRUE(events.empty());
    }
}

TEST(InputScript, DrivesBindingsAtTheirFrames) {
    const std::string path = ::testing::TempDir() + "input_script.txt";
    std::ofstream(path) << "2 key F12 down\n3 key F12 up\n";
    InputInit(nullptr, nullptr);
    ASSERT_TRUE(LoadInputScript(path));
    uint32_t grab = 0;
    // Code 88 is F12, as the parse test shows. With the word flag the target word reads 1 on the
    // press.
    const InputBinding b{kBindWord | kBindOnDown, &grab, 88, nullptr};
    InputAddBinding(&b);
    InputScriptFrame(1);
    InputPoll();
    // The script's press is at frame 2, so polling at frame 1 leaves the word at 0.
    EXPECT_EQ(grab, 0u);
    InputScriptFrame(2);
    InputPoll();
    EXPECT_EQ(grab, 1u);
    UnloadInputScript();
    InputShutdown();
    std::remove(path.c_str());
    // Once the file is gone, loading fails and leaves no script active.
    EXPECT_FALSE(LoadInputScript(path));
    EXPECT_FALSE(InputScriptActive());
}

// The frame's hand-on of the next typed character, as the frame loop does it once a frame.
uint8_t NextTyped() {
    TypedText().HandOn();
    return TypedText().Take();
}

TEST(InputScript, TypedCharactersWaitInOrderUntilTaken) {
    const std::string path = ::testing::TempDir() + "input_script_chars.txt";
    // Two characters fall on frame 2 and one on frame 3. They must come out one per hand-on, in
    // file order.
    std::ofstream(path) << "2 char 65\n2 char 64\n3 char 13\n";
    InputInit(nullptr, nullptr);
    ASSERT_TRUE(LoadInputScript(path));
    InputScriptFrame(1);
    InputPoll();
    EXPECT_EQ(NextTyped(), 0);
    InputScriptFrame(2);
    InputPoll();
    EXPECT_EQ(NextTyped(), 'A');
    InputScriptFrame(3);
    InputPoll();
    EXPECT_EQ(NextTyped(), '@');
    // Frame 3 adds 13 behind '@', which is still waiting. Only after both are taken does the queue
    // give 0.
    EXPECT_EQ(NextTyped(), 13);
    EXPECT_EQ(NextTyped(), 0);
    UnloadInputScript();
    InputShutdown();
    std::remove(path.c_str());
}

// A wait stops the script, not the program: frames go on, and the events after the wait come as many
// frames later as the wait lasted, once the file holds the line often enough.
TEST(InputScript, AWaitHoldsLaterEventsUntilTheFileHoldsTheLine) {
    const std::string log = ::testing::TempDir() + "input_script_waited.txt";
    const std::string path = ::testing::TempDir() + "input_script_wait.txt";
    // Removes a log left by an earlier run, so that the wait starts with no file.
    std::remove(log.c_str());
    std::ofstream(path) << "2 wait 2 " << log << " page 13\n3 char 65\n";
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript("2 wait 2 " + log + " page 13\r\n", &events, &error)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ScriptEvent::Kind::Wait);
    EXPECT_EQ(events[0].a, 2);
    // a holds how many times the line must appear. texts holds the file path and the awaited line,
    // with the trailing CR stripped.
    EXPECT_EQ(events[0].texts, (std::vector<std::string>{log, "page 13"}));

    InputInit(nullptr, nullptr);
    ASSERT_TRUE(LoadInputScript(path));
    const auto frame = [](uint32_t f) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));  // the file is read every 20 ms at most
        InputScriptFrame(f);
        InputPoll();
        return NextTyped();
    };
    for (uint32_t f = 1; f <= 5; ++f) EXPECT_EQ(frame(f), 0) << "frame " << f << ": no file yet";
    // "page 13" appears only once here, and "page 130" does not count as it, so the wait of 2
    // still holds.
    std::ofstream(log) << "page 12\npage 13\npage 130\n";
    EXPECT_EQ(frame(6), 0) << "the line only once";
    // The second "page 13", with a CRLF ending, completes the count.
    std::ofstream(log, std::ios::app) << "page 13\r\n";
    EXPECT_EQ(frame(7), 0) << "the wait ends at frame 7, the script's frame 2";
    // The wait at script frame 2 ended at frame 7, so the script's frame 3 arrives at frame 8.
    EXPECT_EQ(frame(8), 'A') << "the script's frame 3";
    UnloadInputScript();
    InputShutdown();
    std::remove(path.c_str());
    std::remove(log.c_str());
}

}  // namespace
}  // namespace kes
