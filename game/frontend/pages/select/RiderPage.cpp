// The rider page: the current profile's name, rider skin and bike skin. Ok keeps the changes (and
// saves the profile), cancel drops them.
#include <memory>
#include <string>

#include "game/app/loop/FrameLoop.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/pages/select/ProfileList.h"
#include "game/frontend/pages/select/SelectPagesInternal.h"
#include "game/frontend/pages/select/SkinPreview.h"
#include "game/frontend/profile/Profile.h"
#include "game/world/skins/SkinList.h"
#include "game/world/models/BikeModels.h"
#include "game/world/models/RiderModel.h"
#include "platform/sys/EventLog.h"

namespace kes {

void InstallRiderPage();

namespace {

enum RiderItem : uint32_t {
    kOk = 1,
    kRiderLeft = 5,
    kRiderRight = 6,
    kBikeLeft = 7,
    kBikeRight = 8,
    kName = 9,
    kCancel = 10,
};

constexpr uint32_t kNameLength = 12;
constexpr int kNameTakenText = 198;
constexpr int kNameUnreadableText = 199;

void DrawNameTaken();

MenuItem g_items[] = {
    {kItemHeadingPanel, 28, 18, 16},   {kItemBottomButton, 507, 413, 11}, {kItemBigPicture, 53, 134},
    {kItemValueText, 398, 250, 17},    {kItemValueText, 398, 321, 18},    {kItemLeftArrow, 364, 250},
    {kItemRightArrow, 572, 253},       {kItemLeftArrow, 364, 321},        {kItemRightArrow, 572, 324},
    {kItemTextBox, 378, 125, 19, DrawNameTaken},      {kItemBottomButton, 374, 413, 27}, {},
};

struct RiderPageState {
    std::string name;
    uint32_t riderSkin = 0, bikeSkin = 0;
    bool cancelled = false;
    bool editing = false;
    int refusalText = 0;  // the text line of why the last ok was refused, 0 when it was not
} g_page;

bool Clicked(uint32_t item) { return (g_items[item].state & kItemClicked) != 0; }

SkinList* RiderSkins() { return TheRiderModel().skins.get(); }
SkinList* BikeSkins() { return TheBikeModels().skins.get(); }

uint32_t Step(uint32_t index, int32_t delta, const SkinList* skins) {
    const uint32_t count = skins ? skins->Count() : 0;
    if (count == 0) return 0;
    return static_cast<uint32_t>((static_cast<int64_t>(index) + delta + count) % count);
}

void RiderPageEnter() {
    if (!FrontEnd().profile) FrontEnd().profile = std::make_unique<Profile>();
    const Profile& p = *FrontEnd().profile;
    g_page.name = std::string(p.GetName()).substr(0, kNameLength);
    g_page.riderSkin = RiderSkinIndex(p);
    g_page.bikeSkin = BikeSkinIndex(p);
    g_page.cancelled = false;
    g_page.editing = false;
    g_page.refusalText = 0;
    g_items[kName].text = g_page.name.c_str();
    CreatePreviewRacer(g_page.riderSkin, g_page.bikeSkin);
}

void RiderPageLeave() {
    DestroyPreviewRacer();
    if (g_page.cancelled || !FrontEnd().profile) return;
    Profile& p = *FrontEnd().profile;
    // Without skins there is nothing chosen: the profile keeps the skins it has.
    if (const SkinList* s = BikeSkins(); s && s->Count()) p.SetBikeSkin(s->GetChecksum(g_page.bikeSkin));
    if (const SkinList* s = RiderSkins(); s && s->Count()) p.SetRiderSkin(s->GetChecksum(g_page.riderSkin));
    if (!ProfilesFolderUsable()) {
        // Nothing is written without the profiles folder; the name still changes for this run.
        if (!g_page.name.empty()) p.SetName(g_page.name);
        return;
    }
    // A refused name (another profile's file) writes nothing, not even under the old name, which
    // may be another player's too (a new profile's default name).
    if (p.Rename(g_page.name) != 0) return;
    p.Save(p.GetName());
}

// True when the profile cannot take the edited name because its file is another profile's: the
// same name, or one that gives the same file. An empty name keeps the profile's own.
bool NameTakenByAnother() {
    const Profile* p = FrontEnd().profile.get();
    if (!p || !ProfilesFolderUsable()) return false;
    return !p->MayStoreAs(g_page.name.empty() ? std::string(p->GetName()) : g_page.name);
}

// Why the edited name cannot be kept (a text line), or 0. An empty name keeps the profile's own; a
// name with no letter or digit would show as a blank row and be stored as a file of "_".
int NameRefusal() {
    if (!g_page.name.empty() && !HasLetterOrDigitGlyph(g_page.name)) return kNameUnreadableText;
    return NameTakenByAnother() ? kNameTakenText : 0;
}

// The refusal, under the name box, until the name is edited again.
void DrawNameTaken() {
    if (g_page.refusalText == 0) return;
    const MenuItem& box = g_items[kName];
    const MenuTextArea area{box.x - 14, box.y + 79, box.x + 252, box.y + 121};
    DrawMenuTextIn(nullptr, box.x + 105, box.y + 83, GetText(g_page.refusalText), 3, true, 44, area);
}

// The preview turns inside the picture (item 2: 255 x 246 at (53, 134)).
constexpr PreviewFrame kPreviewFrame = {53, 134, 255, 246};

void RiderPageUpdate() {
    PosePreviewRacer(kPreviewFrame, kFrameStepMs);
    MenuKeys& keys = MenuKeyWords();
    MenuItem& name = g_items[kName];
    if (g_page.editing) {
        if (MenuState() != kMenuNormal) return;
        // The entry ended: Return leaves the item in state 2, Escape does not.
        g_page.editing = false;
        if (name.state == kItemClicked) g_page.name = TextEntryText();
        name.state = 0;
        name.text = g_page.name.c_str();
        return;
    }
    if (Clicked(kOk) || keys.enter) {
        keys.enter = 0;
        if (const int refusal = NameRefusal(); refusal != 0) {
            // The page stays open for another name or cancel.
            g_page.refusalText = refusal;
            plat::LogEvent(refusal == kNameTakenText ? "profile name taken" : "profile name unreadable");
            return;
        }
        PlayMenuSound(kSoundBack);
        g_page.cancelled = false;
        SetMenuPage(kProfilePage);
        return;
    }
    if (Clicked(kCancel) || keys.esc) {
        g_page.cancelled = true;
        SetMenuPage(kProfilePage);
        return;
    }
    if (Clicked(kRiderLeft) || keys.up) g_page.riderSkin = Step(g_page.riderSkin, -1, RiderSkins());
    if (Clicked(kRiderRight) || keys.down) g_page.riderSkin = Step(g_page.riderSkin, 1, RiderSkins());
    if (Clicked(kBikeLeft) || keys.left) g_page.bikeSkin = Step(g_page.bikeSkin, -1, BikeSkins());
    if (Clicked(kBikeRight) || keys.right) g_page.bikeSkin = Step(g_page.bikeSkin, 1, BikeSkins());
    keys.up = keys.down = keys.left = keys.right = 0;
    SetPreviewSkins(g_page.riderSkin, g_page.bikeSkin);
    if (Clicked(kName)) {
        g_page.editing = true;
        g_page.refusalText = 0;
        StartTextEntry(&name, g_page.name, kNameLength, true);
        return;
    }
    name.text = g_page.name.c_str();
}

}  // namespace

bool RiderPageCancelled() { return g_page.cancelled; }

void InstallRiderPage() {
    SetMenuPageEntry(kRiderPage, MenuPage{3, g_items, RiderPageUpdate, DrawPreviewRacer, RiderPageEnter, RiderPageLeave});
}

}  // namespace kes
