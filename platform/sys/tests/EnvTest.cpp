/*
 * Tests plat::ParseEnv by handing it Lookup, which reads from the in-memory map g_vars rather than
 * the process environment, so each test sets g_vars and then parses. The tests check that an
 * absent variable leaves its setting empty or false, and that each GRAVELON_ variable reaches its
 * own field. They check that numbers and network endpoints are taken only when whole and in range,
 * with one entry in errors for each refused value. They also check that SDL_VIDEODRIVER naming an
 * invisible driver makes the run headless.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/sys/Env.h"

namespace {

// Shared by every test; each test replaces its whole contents before parsing, so values from an
// earlier case never carry over.
std::map<std::string, std::string> g_vars;

// Returns null for an absent name, which ParseEnv treats as unset; the pointer refers into the map
// and stays valid only until g_vars is next changed.
const char* Lookup(const char* name) {
    auto it = g_vars.find(name);
    return it == g_vars.end() ? nullptr : it->second.c_str();
}

TEST(Env, NothingSetMeansNormalRun) {
    g_vars.clear();
    plat::EnvSettings s = plat::ParseEnv(Lookup);
    EXPECT_FALSE(s.registryFile);
    EXPECT_FALSE(s.headless);
    EXPECT_FALSE(s.quitAfterFrames);
    EXPECT_FALSE(s.frameMs);
    EXPECT_FALSE(s.inputScript);
    EXPECT_FALSE(s.mixFile);
    EXPECT_FALSE(s.drawGrabsOnly);
    EXPECT_FALSE(s.holdAtEvent);
}

TEST(Env, EveryVariableIsRead) {
    g_vars = {{"GRAVELON_REGISTRY", "/tmp/reg"},
              {"GRAVELON_HEADLESS", "1"},
              {"GRAVELON_QUIT_AFTER_FRAMES", "120"},
              {"GRAVELON_FRAME_MS", "16"},
              {"GRAVELON_INPUT", "in.txt"},
              {"GRAVELON_MIX_FILE", "mix.wav"},
              {"GRAVELON_DRAW_GRABS_ONLY", "1"},
              {"GRAVELON_HOLD_AT_EVENT", "page 0"}};
    plat::EnvSettings s = plat::ParseEnv(Lookup);
    EXPECT_EQ(s.registryFile.value_or(""), "/tmp/reg");
    EXPECT_TRUE(s.headless);
    EXPECT_EQ(s.quitAfterFrames.value_or(-1), 120);
    EXPECT_EQ(s.frameMs.value_or(-1), 16);
    EXPECT_EQ(s.inputScript.value_or(""), "in.txt");
    EXPECT_EQ(s.mixFile.value_or(""), "mix.wav");
    EXPECT_TRUE(s.drawGrabsOnly);
    EXPECT_EQ(s.holdAtEvent.value_or(""), "page 0");
}

TEST(Env, BadNumbersAreIgnored) {
    struct Case {
        const char* text;
        int expected;  // -1: ignored
    } cases[] = {{"0", 0},   {"7 ", 7},  {"", -1},           {"abc", -1},         {"12x", -1},
                 {"-5", -1}, {"1e3", -1}, {"99999999999", -1}, {"2147483647", 2147483647}};
    // For example, "7 " gives 7 because a trailing blank is accepted, while "99999999999" is
    // refused because it lies past the int range and "2147483647" (INT_MAX) is taken; the empty
    // text is refused but adds no error.
    for (const Case& c : cases) {
        // Both variables get the same text, so each case checks the frame time and the frame count
        // parsing together.
        g_vars = {{"GRAVELON_FRAME_MS", c.text}, {"GRAVELON_QUIT_AFTER_FRAMES", c.text}};
        plat::EnvSettings s = plat::ParseEnv(Lookup);
        EXPECT_EQ(s.frameMs.value_or(-1), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(s.quitAfterFrames.value_or(-1), c.expected) << '"' << c.text << '"';
        // Every value that was not taken is listed, once per variable, so the program can refuse it.
        EXPECT_EQ(s.errors.size(), c.expected < 0 && *c.text ? 2u : 0u) << '"' << c.text << '"';
    }
    // A refused value's error names the variable and quotes the text it was given.
    g_vars = {{"GRAVELON_QUIT_AFTER_FRAMES", "sixty"}};
    const plat::EnvSettings s = plat::ParseEnv(Lookup);
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("GRAVELON_QUIT_AFTER_FRAMES=\"sixty\""), std::string::npos) << s.errors[0];
}

// Nobody can see a window on SDL's offscreen, dummy or evdev driver: dialogs there take their default answers
// as in headless runs.
TEST(Env, InvisibleVideoDriversAreHeadless) {
    const struct {
        const char* driver;
        bool headless;
    } cases[] = {{"offscreen", true}, {"dummy", true},  {"OFFSCREEN", true}, {"offscreen,dummy", true}, {"evdev", true},
                 {"x11", false},      {"wayland", false}, {"x11,offscreen", false}, {"", false}};
    for (const auto& c : cases) {
        // GRAVELON_HEADLESS is "0" so that headless can come only from the driver; "OFFSCREEN"
        // shows the match ignores case, and "x11,offscreen" stays visible.
        g_vars = {{"SDL_VIDEODRIVER", c.driver}, {"GRAVELON_HEADLESS", "0"}};
        EXPECT_EQ(plat::ParseEnv(Lookup).headless, c.headless) << c.driver;
    }
}

TEST(Env, SwitchesAreOnOnlyWhenSetAndNotZero) {
    // "yes" counts as on: any non-empty value other than "0" switches the setting on.
    for (auto [text, expected] : {std::pair{"1", true}, {"0", false}, {"", false}, {"yes", true}}) {
        g_vars = {{"GRAVELON_HEADLESS", text}, {"GRAVELON_DRAW_GRABS_ONLY", text}};
        EXPECT_EQ(plat::ParseEnv(Lookup).headless, expected) << text;
        EXPECT_EQ(plat::ParseEnv(Lookup).drawGrabsOnly, expected) << text;
    }
}

// Reads the real process environment rather than g_vars, so it passes only when the tests
// themselves run headless.
TEST(Env, TestRunsAreHeadless) { EXPECT_TRUE(plat::Env().headless); }

}  // namespace

namespace {

TEST(Env, NetworkEndpointsAreAddressAndPort) {
    const struct {
        const char* text;
        const char* address;  // null: refused
        int port;
    } cases[] = {{"127.0.0.1:27010", "127.0.0.1", 27010}, {"10.1.2.3:1", "10.1.2.3", 1},
                 {"127.0.0.1:65535", nullptr, 0},          {"127.0.0.1:0", nullptr, 0},
                 {"localhost:27010", nullptr, 0},          {"127.0.0.1", nullptr, 0},
                 {"127.0.0.1:27010x", nullptr, 0},         {"300.0.0.1:27010", nullptr, 0}};
    // Only a dotted IPv4 address with a port from 1 to 65534 is taken; 65535, 0, a host name, a
    // missing port, trailing text and an octet of 300 are all refused.
    for (const auto& c : cases) {
        g_vars = {{"GRAVELON_NET", c.text}, {"GRAVELON_NET_SEARCH", c.text}};
        const plat::EnvSettings s = plat::ParseEnv(Lookup);
        for (const auto& endpoint : {s.netListen, s.netSearch}) {
            ASSERT_EQ(endpoint.has_value(), c.address != nullptr) << c.text;
            if (!endpoint) continue;
            EXPECT_EQ(endpoint->address, c.address);
            EXPECT_EQ(endpoint->port, c.port);
        }
        // Each refused endpoint adds one error, two in all because both variables carry the same
        // text.
        EXPECT_EQ(s.errors.size(), c.address ? 0u : 2u) << c.text;
    }
}

}  // namespace
