/*
 * Runs the modal picker for driver, device and mode, and keeps the editor's display settings,
 * rebuilding the display through a DisplayBackend when they change. The dialog edits a
 * DriverDialogState copy of the current DisplayChoice. Each combo change refills the lists below
 * it (driver, then devices, then modes), and only OK with a valid device copies the choice back.
 * DisplaySetup holds the settings and the window size. Resize, ToggleSize and a successful
 * ChooseDevice each end in Rebuild, which hands the choice, with the settings' windowed flag, to
 * the backend.
 */
#include "editor/render/DisplaySetup.h"

#include "platform/dialogs/Modal.h"

namespace qv {

namespace {

// The dialog's working copy of the choice while it is open.
struct DriverDialogState {
    // Points at the caller's driver list, which must outlive the modal run; choice.driver must
    // index it, which SelectDriverDialog checks before opening and on every driver change.
    const std::vector<DisplayDriverInfo>* drivers;
    DisplayChoice choice;
    bool windowedItem = false;  // the mode list starts with "Windowed mode"

    // Not range-checked: it relies on choice.driver having been validated already.
    const DisplayDriverInfo& Driver() const { return (*drivers)[static_cast<size_t>(choice.driver)]; }
    const DisplayDeviceInfo* Device() const {
        const auto& devices = Driver().devices;
        // A device of -1 or one past the list yields null, which leaves the mode list empty and
        // makes OK end the dialog as a cancel.
        if (choice.device < 0 || static_cast<size_t>(choice.device) >= devices.size()) return nullptr;
        return &devices[static_cast<size_t>(choice.device)];
    }
};

plat::DialogTemplate DriverDialogTemplate() {
    using plat::ControlKind;
    plat::DialogTemplate t;
    t.title = "Select New Direct3D Driver";
    t.coding = plat::TextCoding::Utf8;  // the names the graphics driver gives, UTF-8
    t.width = 300;
    t.height = 130;
    t.controls = {
        {ControlKind::Static, -1, "Driver:", 8, 10, 60, 16, 0},
        {ControlKind::ComboBox, kDriverList, "", 70, 8, 220, 16, 0, plat::LongestName(63, plat::TextCoding::Utf8)},
        {ControlKind::Static, -1, "Device:", 8, 34, 60, 16, 0},
        {ControlKind::ComboBox, kDeviceList, "", 70, 32, 220, 16, 0, plat::LongestName(63, plat::TextCoding::Utf8)},
        {ControlKind::Static, -1, "Mode:", 8, 58, 60, 16, 0},
        {ControlKind::ComboBox, kModeList, "", 70, 56, 220, 16, 0, "Windowed mode"},
        {ControlKind::Button, plat::kIdOk, "OK", 130, 96, 70, 22, plat::kStyleDefault},
        {ControlKind::Button, plat::kIdCancel, "Cancel", 210, 96, 70, 22, 0},
    };
    return t;
}

void FillModes(plat::Dialog& d, DriverDialogState& s) {
    d.ResetContent(kModeList);
    const DisplayDeviceInfo* device = s.Device();
    s.windowedItem = false;
    if (!device) return;
    // Windowed mode is offered only when the driver and the device both can render windowed and
    // the driver is the primary display.
    s.windowedItem = s.Driver().canRenderWindowed && s.Driver().primary && device->canRenderWindowed;
    if (s.windowedItem) d.AddString(kModeList, "Windowed mode");
    for (const DisplayModeInfo& m : device->modes) d.AddString(kModeList, m.text);
    // List positions are mode indexes shifted by one when the windowed item comes first: mode 2
    // sits at item 3.
    const int offset = s.windowedItem ? 1 : 0;
    // With mode -1 and no windowed selection, no item is made current.
    if (s.choice.windowed && s.windowedItem) d.SetCurrent(kModeList, 0);
    else if (s.choice.mode >= 0) d.SetCurrent(kModeList, s.choice.mode + offset);
}

void FillDevices(plat::Dialog& d, DriverDialogState& s) {
    d.ResetContent(kDeviceList);
    for (const DisplayDeviceInfo& device : s.Driver().devices) d.AddString(kDeviceList, device.name);
    d.SetCurrent(kDeviceList, s.choice.device);
    // Modes depend on the device, so they are refilled after every refill of the device list.
    FillModes(d, s);
}

// A newly picked device brings its own chosen mode and windowed choice.
void TakeDevice(DriverDialogState& s, int device) {
    s.choice.device = device;
    // An out-of-range device leaves the previous mode and windowed flag unchanged, because
    // Device() returns null.
    if (const DisplayDeviceInfo* info = s.Device()) {
        s.choice.mode = info->chosenMode;
        s.choice.windowed = info->windowed;
    }
}

}  // namespace

int SelectDriverDialog(const std::vector<DisplayDriverInfo>& drivers, DisplayChoice& current) {
    // An invalid driver index returns -1 without showing the dialog, since Driver() would index
    // past the list.
    if (current.driver < 0 || static_cast<size_t>(current.driver) >= drivers.size()) return -1;
    // The dialog works on a copy; `current` changes only after OK with a different choice.
    DriverDialogState state{&drivers, current};
    // The callback captures state by reference and runs only inside the RunModal call below.
    plat::DialogProc proc = [&state](plat::Dialog& d, uint32_t msg, uintptr_t wParam, intptr_t) -> intptr_t {
        if (msg == plat::WM_INITDIALOG) {
            for (const DisplayDriverInfo& driver : *state.drivers) d.AddString(kDriverList, driver.description);
            d.SetCurrent(kDriverList, state.choice.driver);
            FillDevices(d, state);
            return 1;
        }
        if (msg != plat::WM_COMMAND) return 0;
        // The control id is in the low word of wParam and the notification code in the high word.
        const int id = plat::LowWord(wParam);
        const uint16_t code = plat::HighWord(wParam);
        if (id == kDriverList && code == plat::CBN_SELCHANGE) {
            const int driver = d.Current(kDriverList);
            // A selection of -1 (nothing picked) or one out of range is ignored.
            if (driver < 0 || static_cast<size_t>(driver) >= state.drivers->size()) return 1;
            state.choice.driver = driver;
            // The new driver's own chosen device becomes current, bringing that device's mode and
            // windowed choice with it.
            TakeDevice(state, state.Driver().chosenDevice);
            FillDevices(d, state);
            return 1;
        }
        if (id == kDeviceList && code == plat::CBN_SELCHANGE) {
            const int device = d.Current(kDeviceList);
            if (device < 0 || static_cast<size_t>(device) >= state.Driver().devices.size()) return 1;
            TakeDevice(state, device);
            FillModes(d, state);
            return 1;
        }
        if (id == kModeList && code == plat::CBN_SELCHANGE) {
            const int item = d.Current(kModeList);
            if (item < 0) return 1;
            if (state.windowedItem && item == 0) {
                state.choice.windowed = true;
            } else {
                // With the windowed item present, item 3 maps to mode 2.
                state.choice.mode = item - (state.windowedItem ? 1 : 0);
                state.choice.windowed = false;
            }
            return 1;
        }
        if (id == plat::kIdOk) {
            // OK without a valid device ends with 2, the same result as Cancel.
            d.End(state.Device() ? 1 : 2);
            return 1;
        }
        if (id == plat::kIdCancel) {
            d.End(2);
            return 1;
        }
        return 0;
    };
    const intptr_t result = plat::RunModal(DriverDialogTemplate(), proc);
    // Returns 2 for cancel and for an OK that changed nothing, and 1 only when the choice differs,
    // so callers rebuild only on a real change.
    if (result != 1 || state.choice == current) return 2;
    current = state.choice;
    return 1;
}

DisplaySetup::DisplaySetup(DisplayBackend* backend, std::vector<DisplayDriverInfo> drivers, DisplayChoice choice,
                           DisplaySettings settings, int32_t windowWidth, int32_t windowHeight)
    : backend_(backend), drivers_(std::move(drivers)), choice_(choice), settings_(settings),
      windowWidth_(windowWidth), windowHeight_(windowHeight) {}

uint32_t DisplaySetup::Resize(int32_t width, int32_t height) {
    settings_.width = width;
    settings_.height = height;
    // Setting a size always leaves windowed mode, because the size is that of a full-screen mode.
    settings_.windowed = false;
    return Rebuild();
}

uint32_t DisplaySetup::ToggleSize() {
    settings_.windowed = !settings_.windowed;
    if (settings_.windowed) {
        // Going windowed uses the fixed square kToggledWindowSize; going back to full screen sizes
        // the window to the full-screen mode.
        windowWidth_ = windowHeight_ = kToggledWindowSize;
    } else {
        windowWidth_ = settings_.width;
        windowHeight_ = settings_.height;
    }
    return Rebuild();
}

void DisplaySetup::SetSize(int32_t width, int32_t height) {
    windowWidth_ = width;
    windowHeight_ = height;
}

void DisplaySetup::GetSize(int32_t* width, int32_t* height) const {
    if (width) *width = windowWidth_;
    if (height) *height = windowHeight_;
}

uint32_t DisplaySetup::Rebuild() {
    // Works on a copy so that choice_'s own windowed flag, which the dialog set, is not
    // overwritten from the settings.
    DisplayChoice choice = choice_;
    choice.windowed = settings_.windowed;
    const uint32_t code = backend_->Rebuild(settings_, choice);
    if (code != 0) {
        // Ending 1 shows the "will now exit" box, then the window is closed; the failure code is
        // still returned.
        ShowFrameworkError(code, 1);
        backend_->DestroyWindow();
        return code;
    }
    // The window size is applied only in windowed mode; full screen takes its size from settings_.
    if (settings_.windowed) backend_->SetWindowSize(windowWidth_, windowHeight_);
    return 0;
}

int DisplaySetup::ChooseDevice(int desktopBits) {
    // The windowed marks are renewed first because the desktop depth may differ from when the list
    // was built.
    RenewWindowedMarks(drivers_, desktopBits);
    const int result = SelectDriverDialog(drivers_, choice_);
    if (result == 1) {
        settings_.windowed = choice_.windowed;
        // A full-screen choice with a mode copies that mode's size into the settings; the dialog
        // returns 1 only with a device in range.
        if (!settings_.windowed && choice_.mode >= 0) {
            const DisplayModeInfo& m = drivers_[static_cast<size_t>(choice_.driver)]
                                           .devices[static_cast<size_t>(choice_.device)]
                                           .modes[static_cast<size_t>(choice_.mode)];
            settings_.width = m.width;
            settings_.height = m.height;
        }
        // ChooseDevice returns the dialog's result; a failure of Rebuild is reported through its
        // own error box.
        Rebuild();
    }
    return result;
}

}  // namespace qv
