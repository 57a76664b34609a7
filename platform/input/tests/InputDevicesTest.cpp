/*
 * Tests the input layer through its public functions: the scancode-to-DirectInput table both ways,
 * axis and hat conversion, and the shared device state fed by hand-built SDL events or script
 * injections. The state is one global, so these tests run in order against it, and the
 * state-changing ones end with their controls released or reset by CloseInputDevices. Events go
 * straight to InputDeviceEvent, not through SDL's queue, so no window or video is started. Only
 * the joystick test opens an SDL subsystem.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/input/DikCodes.h"
#include "platform/input/InputDevices.h"

namespace plat {
namespace {

// Each listed pair must map both ways; the unknown scancode and ints outside the table give 0.
TEST(DikCodes, ScancodesMapToTheKeyboardNumbering) {
    struct Case { SDL_Scancode sdl; uint8_t dik; };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_0, 11}, {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_C, 46},
        {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F10, 68}, {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_INSERT, 210},
        {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_APPLICATION, 221},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DikFromScancode(c.sdl), c.dik) << SDL_GetScancodeName(c.sdl);
        EXPECT_EQ(ScancodeFromDik(c.dik), c.sdl) << int(c.dik);
    }
    EXPECT_EQ(DikFromScancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(DikFromScancode(-5), 0);
    EXPECT_EQ(DikFromScancode(100000), 0);
    // Every code that maps back maps to itself.
    for (int dik = 1; dik < 256; ++dik) {
        const int sdl = ScancodeFromDik(static_cast<uint8_t>(dik));
        // A code with no key gives 0 and is skipped.
        if (sdl) {
            EXPECT_EQ(DikFromScancode(sdl), dik);
        }
    }
}

TEST(InputDevices, AxesAndHatsConvert) {
    // Scaling truncates v*1000/32767: -32768 gives -1000.03, cut to -1000, and 16384 gives
    // 16384000/32767 = 500.01, cut to 500.
    EXPECT_EQ(ScaleJoystickAxis(-32768), -1000);
    EXPECT_EQ(ScaleJoystickAxis(0), 0);
    EXPECT_EQ(ScaleJoystickAxis(32767), 1000);
    EXPECT_EQ(ScaleJoystickAxis(16384), 500);
    EXPECT_EQ(PovFromHat(SDL_HAT_CENTERED), kPovCentred);
    EXPECT_EQ(PovFromHat(SDL_HAT_RIGHT), 9000u);
    EXPECT_EQ(PovFromHat(SDL_HAT_LEFTUP), 31500u);
}

// Only the fields that InputDeviceEvent reads are set; the rest stays zero.
SDL_Event KeyEvent(bool down, SDL_Scancode key) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = key;
    return e;
}

SDL_Event ButtonEvent(bool down, uint8_t button) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    return e;
}

SDL_Event MotionEvent(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

TEST(InputDevices, EventsBecomeTheSnapshotAndFocusLossReleasesEverything) {
    InputDeviceEvent(KeyEvent(true, SDL_SCANCODE_F12));
    InputDeviceEvent(ButtonEvent(true, SDL_BUTTON_RIGHT));
    RawInput raw;
    ReadInputDevices(&raw);
    // 88 is F12's code, and mouse index 1 is the right button under MouseIndex.
    EXPECT_EQ(raw.keys[88], 0x80);
    EXPECT_EQ(raw.mouseButtons[1], 0x80);
    // No joystick is open and input is not scripted, so the joystick fields read as their
    // defaults.
    EXPECT_FALSE(raw.joystick);
    EXPECT_EQ(raw.pov[0], kPovCentred);
    // Going inactive replaces keys and buttons with fresh state, so the next read sees them up
    // without any crossing.
    SetInputDevicesActive(false);
    ReadInputDevices(&raw);
    EXPECT_EQ(raw.keys[88], 0);
    EXPECT_EQ(raw.mouseButtons[1], 0);
    // Restores the active state, because later tests share the global.
    SetInputDevicesActive(true);
}

// What the events between two reads leave, read by read: a control that went down and up again (or
// up and down) between two reads shows the state it passed through once, then where it is.
TEST(InputDevices, EveryPressAndReleaseBetweenTwoReadsIsSeen) {
    struct Case {
        const char* what;
        bool heldBefore;
        std::vector<bool> events;  // down or up, in order, all between two reads
        std::vector<uint8_t> reads;
    } cases[] = {
        {"a tap: down and up", false, {true, false}, {0x80, 0, 0}},
        {"a press that stays", false, {true}, {0x80, 0x80}},
        {"let go and pressed again", true, {false, true}, {0, 0x80, 0x80}},
        {"a release", true, {false}, {0, 0}},
        {"two taps count as one", false, {true, false, true, false}, {0x80, 0, 0}},
        {"a tap ending down", false, {true, false, true}, {0x80, 0x80}},
        {"key repeat", true, {true, true}, {0x80, 0x80}},
        {"nothing", false, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        RawInput raw;
        // One event per control sets the starting state, and two reads settle it: the first may
        // report a crossing, and the second reports the state now with crossed cleared.
        InputDeviceEvent(KeyEvent(c.heldBefore, SDL_SCANCODE_SPACE));
        InputDeviceEvent(ButtonEvent(c.heldBefore, SDL_BUTTON_LEFT));
        ReadInputDevices(&raw);
        ReadInputDevices(&raw);
        for (bool down : c.events) {
            InputDeviceEvent(KeyEvent(down, SDL_SCANCODE_SPACE));
            InputDeviceEvent(ButtonEvent(down, SDL_BUTTON_LEFT));
        }
        for (size_t i = 0; i < c.reads.size(); ++i) {
            ReadInputDevices(&raw);
            EXPECT_EQ(raw.keys[57], c.reads[i]) << c.what << ", key, read " << i;
            EXPECT_EQ(raw.mouseButtons[0], c.reads[i]) << c.what << ", button, read " << i;
        }
    }
    // Releases both controls, then resets the whole state for the next test.
    InputDeviceEvent(KeyEvent(false, SDL_SCANCODE_SPACE));
    InputDeviceEvent(ButtonEvent(false, SDL_BUTTON_LEFT));
    CloseInputDevices();
}

// Scripts inject through the same state: a press and a release in one frame of the script click too.
TEST(InputDevices, InjectedPressAndReleaseBetweenTwoReadsAreSeen) {
    // Scripted mode makes InputDeviceEvent ignore events, but injections go through the same
    // Controls, so a tap still reads once down, then up.
    SetScriptedInput(true);
    RawInput raw;
    InjectMouseButton(0, true);
    InjectMouseButton(0, false);
    // 28 is Return in the table tested above.
    InjectKey(28, true);
    InjectKey(28, false);
    ReadInputDevices(&raw);
    EXPECT_EQ(raw.mouseButtons[0], 0x80);
    EXPECT_EQ(raw.keys[28], 0x80);
    ReadInputDevices(&raw);
    EXPECT_EQ(raw.mouseButtons[0], 0);
    EXPECT_EQ(raw.keys[28], 0);
    SetScriptedInput(false);
    CloseInputDevices();
}

// Outside SDL's relative mode motion gives the pointer's place (the last one between two reads);
// scripts and relative mode give movement.
TEST(InputDevices, MotionGivesThePointersPlaceAndScriptsGiveMovement) {
    RawInput raw;
    ReadInputDevices(&raw);
    EXPECT_FALSE(raw.pointerMoved);
    // With relative mode off, only the place is kept and xrel/yrel are ignored, so the second
    // event's place wins and mouseDx stays 0.
    InputDeviceEvent(MotionEvent(100, 50, 100, 50));
    InputDeviceEvent(MotionEvent(320, 200, 220, 150));
    ReadInputDevices(&raw);
    EXPECT_TRUE(raw.pointerMoved);
    EXPECT_EQ(raw.pointerX, 320);
    EXPECT_EQ(raw.pointerY, 200);
    EXPECT_EQ(raw.mouseDx, 0) << "the place alone moves the cursor, not the place and the movement";
    ReadInputDevices(&raw);
    EXPECT_FALSE(raw.pointerMoved) << "a place is handed over once";
    // Injected motion adds up: two calls with (5, -3) read as (10, -6), and that read clears it.
    InjectMouseMotion(5, -3);
    InjectMouseMotion(5, -3);
    ReadInputDevices(&raw);
    EXPECT_FALSE(raw.pointerMoved);
    EXPECT_EQ(raw.mouseDx, 10);
    EXPECT_EQ(raw.mouseDy, -6);
    ReadInputDevices(&raw);
    EXPECT_EQ(raw.mouseDx, 0);
    // Without the focus nothing moves.
    SetInputDevicesActive(false);
    // Motion while inactive is dropped at the event, and becoming active again does not bring it
    // back.
    InputDeviceEvent(MotionEvent(10, 10, 0, 0));
    SetInputDevicesActive(true);
    ReadInputDevices(&raw);
    EXPECT_FALSE(raw.pointerMoved);
    CloseInputDevices();
}

// The exclusive mouse is held in the window while the program is active and let go on focus loss
// and close.
TEST(InputDevices, ExclusiveMouseIsHeldOnlyWhileActive) {
    // Video is not initialised here, so HoldMouse only records heldMouse and returns before it
    // touches any window or cursor.
    SetInputDevicesActive(true);
    EXPECT_FALSE(MouseIsHeld());
    SetExclusiveMouse(true);
    EXPECT_TRUE(MouseIsHeld());
    SetInputDevicesActive(false);
    EXPECT_FALSE(MouseIsHeld());
    SetInputDevicesActive(true);
    EXPECT_TRUE(MouseIsHeld());
    // CloseInputDevices lets the pointer go first, then replaces the whole state with defaults,
    // which clears exclusiveMouse.
    CloseInputDevices();
    EXPECT_FALSE(MouseIsHeld());
    SetInputDevicesActive(true);
    EXPECT_FALSE(MouseIsHeld());  // closed: no longer exclusive
}

TEST(InputDevices, NoJoystickHeadless) {
    // With no joystick attached, OpenInputDevices returns false even if the subsystem starts.
    // Close then shuts the subsystem it started.
    EXPECT_FALSE(OpenInputDevices());
    EXPECT_EQ(InputJoystickHandle(), nullptr);
    CloseInputDevices();
}

}  // namespace
}  // namespace plat
