// The championship set-up page: the ordered list of worlds a championship (or a network game) is
// raced on, and its race options. The lists live as long as the program; a change of the profile's
// unlock word starts them anew.
#include <string>
#include <vector>

#include "game/core/config/Config.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/flow/FlowState.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/pages/Pages.h"
#include "game/frontend/pages/select/ChampionshipLists.h"
#include "game/frontend/pages/select/RaceOptions.h"
#include "game/frontend/pages/select/SelectPagesInternal.h"
#include "game/frontend/pages/select/SelectShared.h"
#include "game/frontend/pages/select/WorldChoice.h"
#include "game/frontend/profile/Profile.h"
#include "game/world/session/RaceSession.h"
#include "game/net/NetGame.h"
#include "platform/sys/EventLog.h"
#include "platform/sys/Fpu.h"

namespace kes {

namespace {

// Each value is an index into g_items, so it must match the position of its entry in that table.
enum ChampionshipItem : uint32_t {
    kBack = 2,
    kOk = 3,
    kAvailableValue = 5,
    kAvailableUp = 6,
    kAvailableDown = 7,
    kAvailableList = 8,
    kChosenValue = 9,
    kChosenUp = 10,
    kChosenDown = 11,
    kChosenList = 12,
    kFirstSlider = 13,
    kRidersSlider = 14,
    kTimeSlider = 15,
    kAdd = 16,
    kRemove = 17,
    kMoveUp = 18,
    kMoveDown = 19,
    kClear = 20,
    kAddAll = 21,
    kShuffle = 22,
    kModeValue = 23,
    kModeLeft = 24,
    kModeRight = 25,
};

// The fewest chosen worlds OK accepts: five when playing alone, one in a network game.
constexpr uint32_t kFewestAlone = 5, kFewestNetwork = 1;
// These are text-table lines. The first slider is labelled laps in race mode and points in points
// mode, and the mode value shows one of two mode names.
constexpr uint32_t kLapsText = 44, kPointsText = 191, kRaceModeText = 47, kPointsModeText = 148;
// In a network game, where one world is enough, the refusal uses kNoWorldText; otherwise it uses
// kTooFewWorldsText with the count filled in.
constexpr int kTooFewWorldsText = 203, kNoWorldText = 204;
// The refusal of OK lies in the band between the mode's row and the buttons below it.
constexpr MenuTextArea kRefusalArea{386, 284, 628, 306};

// Item 1 does nothing on this page, so it stays hidden rather than show a second "back" button.
MenuItem g_items[] = {
    {kItemHeadingPanel, 28, 18, 7},
    {kItemBottomButton, 280, 413, 43, nullptr, 0, kItemHidden},
    {kItemBottomButton, 399, 413, 43},
    {kItemBottomButton, 518, 413, 11},  {kItemPicture, 77, 73},             {kItemScrollBar, 21, 294},
    {kItemUpArrow, 10, 254},            {kItemDownArrow, 9, 400},           {kItemListBox, 44, 252},
    {kItemScrollBar, 339, 294},         {kItemUpArrow, 328, 254},           {kItemDownArrow, 326, 400},
    {kItemListBox, 187, 252},           {kItemSlider, 387, 95, 44},         {kItemSlider, 387, 21, 45},
    {kItemSlider, 387, 169, 116},       {kItemRightArrow, 145, 440},        {kItemLeftArrow, 194, 440},
    {kItemUpArrow, 264, 440},           {kItemDownArrow, 304, 440},         {kItemBottomButton, 399, 309, 129},
    {kItemBottomButton, 399, 359, 130}, {kItemBottomButton, 518, 309, 131}, {kItemValueText, 418, 243},
    {kItemLeftArrow, 384, 243},         {kItemRightArrow, 592, 246},        {},
};

// One of the two lists as the page shows it: the list item, its selection value and arrows, the
// highlighted row and the names.
struct ShownList {
    // These are indexes into g_items for this list's list box, scroll value, up arrow and down
    // arrow.
    uint32_t list, value, up, down;
    // The highlighted row, clamped to the list's range each time ShowLists runs.
    int32_t row = 0;
    std::vector<std::string> names;
    // These are c_str pointers into names, ended by a nullptr, and the list item points at this
    // array. Both vectors are rebuilt together so the pointers never outlive their strings.
    std::vector<const char*> rows;
};

struct ChampionshipPageState {
    ChampionshipLists lists;
    int64_t builtForUnlocks = -1;  // no lists made yet
    // Decides which list the up and down keys move and whose highlighted world the preview draws.
    uint32_t focus = 0;            // 0 available, 1 chosen
    ShownList shown[2] = {{kAvailableList, kAvailableValue, kAvailableUp, kAvailableDown},
                          {kChosenList, kChosenValue, kChosenUp, kChosenDown}};
    // Holds the three slider captions, because each slider's text points into one of these
    // strings.
    std::string captions[3];
    std::string refusal;  // why OK was refused, shown until enough worlds are chosen; empty when it was not
} g_page;

bool Clicked(uint32_t item) { return (g_items[item].state & kItemClicked) != 0; }
bool NetworkGame() { return NetIsActive() != 0; }

// 0 selects the available list; any other value selects the chosen list.
const std::vector<uint32_t>& Worlds(uint32_t which) {
    return which == 0 ? g_page.lists.Available() : g_page.lists.Chosen();
}

// With no profile loaded, the unlock word counts as 0.
uint32_t Unlocks() {
    const Profile* p = FrontEnd().profile.get();
    return p ? p->GetKey(kSettingUnlocks) : 0;
}

// Starts both lists afresh from the worlds raceable under the current unlock word. It records that
// word so entering the page does not rebuild again, and puts focus and both highlights back at the
// top.
void RebuildAvailable() {
    std::vector<uint32_t> offered;
    for (const WorldChoice& w : RaceableWorlds(Unlocks())) offered.push_back(w.index);
    g_page.lists.Reset(std::move(offered));
    g_page.builtForUnlocks = Unlocks();
    g_page.focus = 0;
    g_page.shown[0].row = g_page.shown[1].row = 0;
}

// The names in the settings' language, the ranges and the highlighted rows of both lists.
void ShowLists() {
    for (uint32_t which = 0; which < 2; ++which) {
        ShownList& s = g_page.shown[which];
        const std::vector<uint32_t>& worlds = Worlds(which);
        s.names.clear();
        s.rows.clear();
        for (uint32_t index : worlds) {
            const WorldRecord* w = WorldAt(index);
            // A world index with no record still gets a row, left empty, so rows stay aligned with
            // the indexes.
            s.names.push_back(w ? WorldNameInLanguage(*w) : std::string());
        }
        // Pointers are taken only once names is complete, because a push_back into names can move
        // its strings.
        for (const std::string& n : s.names) s.rows.push_back(n.c_str());
        s.rows.push_back(nullptr);
        const auto count = static_cast<float>(worlds.size());
        MenuItem& list = g_items[s.list];
        MenuItem& value = g_items[s.value];
        list.list = s.rows.data();
        // With 3 worlds, the list's maximum is 2.5 and the scroll value's is 2.9. An empty list
        // gets 0 for both.
        list.maximum = count > 0 ? count - 0.5f : 0.0f;
        value.maximum = count > 0 ? count - 0.1f : 0.0f;
        s.row = ClampSelection(s.row, list.maximum);
        list.value = static_cast<float>(s.row);
        // A scroll value the user is dragging is left alone, or the drag would snap back to the
        // old row each frame.
        if (MenuFocus() != &value) value.value = static_cast<float>(s.row);
    }
}

// The first slider, the time-limit slider and the mode value for the game mode.
void LabelSliders() {
    const bool points = g_Config.gameMode == kGameModePoints;
    MenuItem& first = g_items[kFirstSlider];
    first.label = points ? kPointsText : kLapsText;
    // The sliders hold offsets from the options. In race mode raceOption2 = 5 laps gives 2.0
    // (range 0 to 5.5); in points mode raceOption3 minus 5 ranges 0 to 35.5.
    first.maximum = points ? 35.5f : 5.5f;
    first.value = points ? static_cast<float>(g_Config.raceOption3) - 5.0f : static_cast<float>(g_Config.raceOption2) - 3.0f;
    MenuItem& time = g_items[kTimeSlider];
    // Points mode gives the time slider a zero range, and StoreSliders then leaves raceOption4
    // unchanged.
    time.maximum = points ? 0.0f : 19.5f;
    time.value = static_cast<float>(g_Config.raceOption4) - 1.0f;
    g_items[kModeValue].label = points ? kPointsModeText : kRaceModeText;
}

void ChampionshipSetupEnter() {
    ClampChampionshipOptions(g_Config);
    const bool network = NetworkGame();
    // Outside a network game the mode is always race. Inside one, only a mode outside race to
    // points is reset to race.
    if (!network || g_Config.gameMode < kGameModeRace || g_Config.gameMode > kGameModePoints)
        g_Config.gameMode = kGameModeRace;
    LabelSliders();
    MenuItem& riders = g_items[kRidersSlider];
    // In a network game the riders slider has a zero range, so StoreSliders keeps raceOption1 as
    // it is. Otherwise the slider is raceOption1 minus 3.
    riders.maximum = network ? 0.0f : 4.5f;
    riders.value = static_cast<float>(g_Config.raceOption1) - 3.0f;
    // The lists are rebuilt only when the unlock word differs from the one they were built for.
    // The -1 start means the first entry always rebuilds, and later visits keep the chosen worlds.
    if (g_page.builtForUnlocks != static_cast<int64_t>(Unlocks())) RebuildAvailable();
    g_page.refusal.clear();
    ShowLists();
}

// Hands the chosen order to the flow. The first chosen world becomes chosenWorld, 0 when none is
// chosen, and chosenWorldKind keeps its old value in that case.
void ChampionshipSetupLeave() {
    GameFlowState& flow = Flow();
    const std::vector<uint32_t>& chosen = g_page.lists.Chosen();
    const WorldRecord* first = chosen.empty() ? nullptr : WorldAt(chosen.front());
    flow.chosenWorld = first ? first->identifier : 0;
    if (first) flow.chosenWorldKind = first->kind;
    flow.championship = chosen;
    flow.championshipTotal = static_cast<uint32_t>(chosen.size());
}

// Arrows, keys, clicks and the dragged selection value of both lists; using a list focuses it.
void UpdateSelections() {
    MenuKeys& keys = MenuKeyWords();
    for (uint32_t which = 0; which < 2; ++which) {
        ShownList& s = g_page.shown[which];
        MenuItem& list = g_items[s.list];
        MenuItem& value = g_items[s.value];
        int32_t row = s.row;
        bool used = false;
        // Later inputs override earlier ones: the arrows, then a clicked row, then a dragged
        // scroll value.
        if (Clicked(s.up)) --row, used = true;
        if (Clicked(s.down)) ++row, used = true;
        if (const int32_t clicked = ClickedListRow(list); clicked >= 0) row = clicked, used = true;
        if (MenuFocus() == &value) row = plat::FloatToInt(value.value), used = true;
        // Using a list focuses it before the keys are applied, so a key pressed in the same frame
        // moves that list.
        if (used) g_page.focus = which;
        if (g_page.focus == which) row += (keys.down ? 1 : 0) - (keys.up ? 1 : 0);
        s.row = ClampSelection(row, list.maximum);
    }
    // The keys are consumed here, so nothing later in this frame moves a row again.
    keys.up = keys.down = 0;
}

void StoreSliders() {
    const bool points = g_Config.gameMode == kGameModePoints;
    MenuItem& first = g_items[kFirstSlider];
    const uint32_t shown =
        StoreOptionSlider(g_Config, points ? OptionSlider::Points : OptionSlider::Laps, first.value);
    g_page.captions[0] = OptionCaption(OptionSlider::Laps, shown);
    first.text = g_page.captions[0].c_str();
    MenuItem& riders = g_items[kRidersSlider];
    // Riders is the slider plus 3, so 2.0 stores 5.
    if (riders.maximum > 0) g_Config.raceOption1 = static_cast<uint32_t>(plat::FloatToInt(riders.value)) + 3;
    g_page.captions[1] = OptionCaption(OptionSlider::Laps, g_Config.raceOption1);
    riders.text = g_page.captions[1].c_str();
    MenuItem& time = g_items[kTimeSlider];
    if (!points) StoreOptionSlider(g_Config, OptionSlider::TimeLimit, time.value);
    g_page.captions[2] = OptionCaption(OptionSlider::TimeLimit, g_Config.raceOption4);
    time.text = g_page.captions[2].c_str();
}

void ChampionshipSetupUpdate() {
    MenuKeys& keys = MenuKeyWords();
    const bool network = NetworkGame();
    const uint32_t returnTo = network ? kGameRoomPage : kMainPage;
    // The back button does nothing in a network game, where only Escape leaves the page (to the
    // game room).
    if ((Clicked(kBack) && !network) || keys.esc) {
        SetMenuPage(returnTo);
        return;
    }
    const size_t fewest = network ? kFewestNetwork : kFewestAlone;
    if (Clicked(kOk) || keys.enter) {
        if (g_page.lists.Chosen().size() >= fewest) {
            SetMenuPage(network ? kGameRoomPage : kBikeSetupPage);
            return;
        }
        // The page stays, saying how many worlds it takes.
        g_page.refusal = fewest == 1 ? GetTextWithNumber(kNoWorldText, "CHOOSE A TRACK", 0)
                                     : GetTextWithNumber(kTooFewWorldsText, "CHOOSE AT LEAST %d TRACKS",
                                                         static_cast<int32_t>(fewest));
        plat::LogEvent("championship needs " + std::to_string(fewest) + " worlds, has " +
                       std::to_string(g_page.lists.Chosen().size()));
    }
    // Enter is consumed even when OK was refused, so the refusal is not repeated every frame.
    keys.enter = 0;
    // The refusal disappears as soon as enough worlds are chosen, without pressing OK again.
    if (g_page.lists.Chosen().size() >= fewest) g_page.refusal.clear();

    ShownList& available = g_page.shown[0];
    ShownList& chosen = g_page.shown[1];
    // Focus moves only when Add or Remove reports success, to the list the row was taken from.
    if (Clicked(kAdd) && g_page.lists.Add(static_cast<uint32_t>(available.row))) g_page.focus = 0;
    if (Clicked(kRemove) && g_page.lists.Remove(static_cast<uint32_t>(chosen.row))) g_page.focus = 1;
    // The highlight follows the moved world to the row MoveUp or MoveDown returns.
    if (Clicked(kMoveUp)) chosen.row = static_cast<int32_t>(g_page.lists.MoveUp(static_cast<uint32_t>(chosen.row)));
    if (Clicked(kMoveDown)) chosen.row = static_cast<int32_t>(g_page.lists.MoveDown(static_cast<uint32_t>(chosen.row)));
    if (Clicked(kClear)) RebuildAvailable();
    if (Clicked(kAddAll)) g_page.lists.AddAll();
    if (Clicked(kShuffle)) g_page.lists.Shuffle();
    // The lists are shown before the selections are read, so rows are clamped to the sizes left by
    // this frame's edits.
    ShowLists();
    UpdateSelections();

    if (network) {
        // Only a network game can change the mode: left works only from points, right only from
        // race.
        const bool lower = Clicked(kModeLeft) && g_Config.gameMode > kGameModeRace;
        const bool raise = Clicked(kModeRight) && g_Config.gameMode < kGameModePoints;
        if (lower || raise) {
            g_Config.gameMode = raise ? kGameModePoints : kGameModeRace;
            // The sliders are relabelled and reloaded before StoreSliders reads their values under
            // the new mode.
            LabelSliders();
        }
    }
    StoreSliders();
    // Shown again so the items carry the rows and ranges this frame settled on.
    ShowLists();
}

void DrawChampionshipPreview() {
    // The refusal is centred horizontally in kRefusalArea, two pixels below its top.
    if (!g_page.refusal.empty())
        DrawMenuTextIn(nullptr, (kRefusalArea.left + kRefusalArea.right) / 2, kRefusalArea.top + 2, g_page.refusal.c_str(),
                       3, true, 60, kRefusalArea);
    const ShownList& s = g_page.shown[g_page.focus];
    const std::vector<uint32_t>& worlds = Worlds(g_page.focus);
    // The preview draws only when the focused list has a highlighted row within its range; an
    // empty list draws nothing.
    if (s.row >= 0 && static_cast<size_t>(s.row) < worlds.size()) DrawWorldPreviewPicture(WorldAt(worlds[static_cast<size_t>(s.row)]));
}

}  // namespace

void InstallChampionshipPage() {
    SetMenuPageEntry(kChampionshipPage, MenuPage{2, g_items, ChampionshipSetupUpdate, DrawChampionshipPreview,
                                                 ChampionshipSetupEnter, ChampionshipSetupLeave});
}

}  // namespace kes
