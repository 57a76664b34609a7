/*
 * Maps display set-up failures to framework result codes and their message texts, builds the
 * one-driver, one-device display list from the modes the system reports, and picks a device from
 * it. EnumerateDisplay and RenewWindowedMarks set each device's chosen mode and windowed flags.
 * ChooseDisplay then scans the drivers in passes of falling preference, and ChooseWindowedDisplay
 * chains the three steps and refuses a choice that cannot draw in a window.
 */
#include "editor/render/Framework.h"

#include <cstdio>

#include "platform/dialogs/Modal.h"

namespace qv {

std::string FrameworkMessage(uint32_t code) {
    // Codes in the header that have no case here, such as kFwNoLibrary, kFwNoDeviceOfKind and
    // kFwNoFrontBuffer, take the default text.
    switch (code) {
        case 0x8007000E: return "Not enough memory!";
        case kFwEnumerationFailed: return "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted";
        case kFwNoCompatibleDevice:
            return "Could not find any compatible devices.\n\nTry enabling the reference rasterizer using\nEnableRefRast.reg.";
        case kFwOnlyReference: return "Could not find any compatible Direct3D\ndevices.";
        case kFwGeneral: return "Generic initialization error.\n\nEnable debug output for detailed information.";
        case kFwNoDirectDraw: return "No DirectDraw";
        case kFwNoCooperativeLevel: return "Could not set Cooperative Level";
        case kFwNoDirect3D: return "No Direct3D";
        case kFwNo3DDevice: return "No 3D Device";
        case kFwNoZBuffer: return "No ZBuffer";
        case kFwNoViewport: return "No Viewport";
        case kFwNoPrimary: return "No primary";
        case kFwNoClipper: return "No Clipper";
        case kFwBadDisplayMode: return "Bad display mode";
        case kFwNoBackBuffer: return "No backbuffer";
        case kFwNonZeroRefCount: return "Nonzerorefcount";
        case kFwNoRenderTarget: return "No render target";
        case kFwNeeds16Bit:
            return "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease switch your desktop "
                   "settings accordingly.";
        case kFwNoVideoMemory: return "There was insufficient video memory to use the\nhardware device.";
        default: return "Generic application error.\n\nEnable debug output for detailed information.";
    }
}

int ShowFrameworkError(uint32_t code, int ending, const std::string& title) {
    std::string text = FrameworkMessage(code);
    // Unless ending is 1 the box keeps the warning icon; ending 2 only adds text.
    uint32_t flags = plat::MB_OK | plat::MB_ICONWARNING;
    if (ending == 1) {
        text += "\n\nThis sample will now exit.";
        flags = plat::MB_OK | plat::MB_ICONERROR;
    } else if (ending == 2) {
        text += "\n\nSwitching to software rasterizer.";
    }
    return plat::ShowMessageBox(text, title, flags);
}

uint32_t FrameworkCodeFor(const std::string& gfxError) {
    // rfind at position 0 tests for a prefix, so "window creation failed" gives kFwNoPrimary.
    if (gfxError.rfind("video", 0) == 0) return kFwNoDirectDraw;
    if (gfxError.rfind("window", 0) == 0) return kFwNoPrimary;
    if (gfxError.rfind("context", 0) == 0) return kFwNo3DDevice;
    if (gfxError.rfind("target", 0) == 0) return kFwNoRenderTarget;
    // Any other text, the empty string included, gives kFwGeneral.
    return kFwGeneral;
}

DeviceId StableDeviceId(const std::string& name) {
    // Two FNV-1a passes with different starts fill the 16 bytes.
    DeviceId id{};
    // Both passes fold in every byte with the same multiplier; only their starting values differ,
    // so the two halves differ.
    uint64_t a = 0xCBF29CE484222325ull, b = 0x84222325CBF29CE4ull;
    for (unsigned char c : name) {
        a = (a ^ c) * 0x100000001B3ull;
        b = (b ^ c) * 0x100000001B3ull;
    }
    // Each hash is stored low byte first: a fills bytes 0 to 7 and b fills bytes 8 to 15.
    for (int i = 0; i < 8; ++i) {
        id[static_cast<size_t>(i)] = static_cast<uint8_t>(a >> (8 * i));
        id[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(b >> (8 * i));
    }
    return id;
}

std::vector<DisplayDriverInfo> EnumerateDisplay(const std::string& rendererName,
                                                const std::vector<std::array<int, 3>>& modes, int desktopBits) {
    std::vector<DisplayDriverInfo> drivers;
    DisplayDriverInfo driver;
    driver.description = "Primary Display Driver";
    driver.name = "display";
    DisplayDeviceInfo device;
    // The shown name is cut to 39 characters but the id hashes the full name, so two long names
    // with the same start still get different ids.
    device.name = rendererName.substr(0, 39);
    device.id = StableDeviceId(rendererName);
    for (const auto& m : modes) {
        // 8-bit modes and modes with a non-positive width or height are skipped.
        if (m[2] == 8 || m[0] <= 0 || m[1] <= 0) continue;
        char text[64];
        // A mode {1024, 768, 32} gets the text "1024 x 768 x 32".
        std::snprintf(text, sizeof text, "%d x %d x %d", m[0], m[1], m[2]);
        device.modes.push_back({m[0], m[1], m[2], text});
        // Only the first 640 x 480 x 16 mode is chosen; a duplicate later in the list does not
        // move the choice.
        if (m[0] == 640 && m[1] == 480 && m[2] == 16 && device.chosenMode < 0)
            device.chosenMode = static_cast<int>(device.modes.size()) - 1;
        // Any kept mode at the desktop depth marks the device as able to render windowed; a
        // desktop depth of 8 never matches, because 8-bit modes were skipped.
        if (m[2] == desktopBits) device.canRenderWindowed = true;
    }
    if (device.modes.empty()) return drivers;  // no device, no driver
    // Without a 640 x 480 x 16 mode, the first kept mode is chosen.
    if (device.chosenMode < 0) device.chosenMode = 0;
    device.windowed = device.canRenderWindowed;
    driver.devices.push_back(device);
    driver.chosenDevice = 0;
    drivers.push_back(driver);
    return drivers;
}

void RenewWindowedMarks(std::vector<DisplayDriverInfo>& drivers, int desktopBits) {
    for (DisplayDriverInfo& driver : drivers)
        for (DisplayDeviceInfo& device : driver.devices) {
            // Cleared and then recomputed, so a device loses the mark when none of its modes has
            // the current desktop depth.
            device.canRenderWindowed = false;
            for (const DisplayModeInfo& m : device.modes)
                if (m.bits == desktopBits) device.canRenderWindowed = true;
            // The windowed choice is only set here, never cleared, so a device that loses the mark
            // keeps its earlier windowed flag.
            if (driver.primary && driver.canRenderWindowed && device.canRenderWindowed) device.windowed = true;
        }
}

uint32_t ChooseDisplay(const std::vector<DisplayDriverInfo>& drivers, uint32_t flags, DisplayChoice* out) {
    bool seen = false;
    for (int pass = 0; pass < 4; ++pass) {
        // hardware is true on passes 0 and 2 and windowed on passes 0 and 1; with flags 3 every
        // pass is skipped.
        const bool hardware = pass == 0 || pass == 2, windowed = pass < 2;
        if (hardware && (flags & 1)) continue;
        if (windowed && (flags & 2)) continue;
        for (size_t d = 0; d < drivers.size(); ++d)
            for (size_t v = 0; v < drivers[d].devices.size(); ++v) {
                // seen records that some device was looked at, which tells a failed match apart
                // from an empty list.
                seen = true;
                const DisplayDeviceInfo& dev = drivers[d].devices[v];
                if (dev.hardware != hardware) continue;
                if (windowed && (!drivers[d].canRenderWindowed || !dev.canRenderWindowed)) continue;
                // The first device that passes in the earliest pass wins; its chosen mode is
                // carried over, and windowed comes from the pass, not from the device's windowed
                // flag.
                if (out) *out = {static_cast<int>(d), static_cast<int>(v), dev.chosenMode, windowed};
                return 0;
            }
    }
    // This second scan finds devices when the flags skipped every pass.
    for (const auto& d : drivers)
        if (!d.devices.empty()) seen = true;
    // Devices without a match give kFwNoCompatibleDevice; no devices at all give
    // kFwEnumerationFailed.
    return seen ? kFwNoCompatibleDevice : kFwEnumerationFailed;
}

uint32_t ChooseWindowedDisplay(const std::string& rendererName, const std::vector<std::array<int, 3>>& modes,
                               int desktopBits, std::vector<DisplayDriverInfo>* drivers, DisplayChoice* choice) {
    *drivers = EnumerateDisplay(rendererName, modes, desktopBits);
    // Renewing here applies the same rule that ChooseDevice applies later, so both start from the
    // same marks.
    RenewWindowedMarks(*drivers, desktopBits);
    *choice = DisplayChoice{};
    // With flags 0 all four passes run, so a device that can only do full screen can still be
    // chosen; the next check refuses it. An empty list returns here, before any indexing.
    if (const uint32_t code = ChooseDisplay(*drivers, 0, choice)) return code;
    const DisplayDeviceInfo& device =
        (*drivers)[static_cast<size_t>(choice->driver)].devices[static_cast<size_t>(choice->device)];
    // A choice from a full-screen pass, or a device whose windowed flag is off, fails with
    // kFwNeeds16Bit.
    if (!choice->windowed || !device.windowed) return kFwNeeds16Bit;
    return 0;
}

}  // namespace qv
