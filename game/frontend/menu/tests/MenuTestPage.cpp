// MenuTestPage: the game program with a test flow instead of the game's: the front end loads, three
// pages holding every item type run in the menu loop, and what the player did is printed when the
// loop ends. Driven headless by GRAVELON_INPUT scripts in the tests.
#include <cstdio>
#include <string>
#include <vector>

#include "game/app/loop/FrameLoop.h"
#include "game/app/startup/Startup.h"
#include "game/core/render/RenderInterface.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/world/session/RaceSession.h"

namespace kes {
namespace {

// Twelve rows and a null end; the lists given these rows take a maximum of 11, the last row's
// index, and page C's wide list starts on index 4.
const char* const kRows[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL",
                             "INDIA", "JULIETT", "KILO", "LIMA", nullptr};
const char* const kLines[] = {"LIGNE UN", "LIGNE DEUX", "LIGNE TROIS", nullptr};

// The items keep only the c_str() pointers of these strings, so they live at file scope and are
// rebuilt before each pointer is taken again.
std::string g_counterText = "0", g_sliderText, g_captionText, g_typed;
int g_counter = 0, g_okClicks = 0, g_spotClicks = 0;

// Page A: the items a player operates.
MenuItem g_pageA[] = {
    {kItemMenuButton, 20, 90, 12},       // 0: to page B
    {kItemBottomButton, 520, 430, 11},   // 1: OK
    {kItemLeftArrow, 20, 150},           // 2
    {kItemRightArrow, 60, 150},          // 3
    {kItemUpArrow, 100, 150},            // 4
    {kItemDownArrow, 140, 150},          // 5
    {kItemField, 200, 140, 13},          // 6
    {kItemSlider, 20, 200, 14},          // 7
    {kItemCaptionSlider, 20, 270, 15},   // 8
    {kItemTextBox, 230, 280, 16},        // 9
    {kItemListBox, 460, 90},             // 10
    {kItemScrollBar, 620, 100},          // 11
    {kItemHotSpot, 470, 300},            // 12
    {kItemNothing, 0, 0},                // 13
    {kItemBottomButton, 300, 380, 11},   // 14: hidden while the text box is typed into
    {},
};
MenuItem g_pageB[] = {
    {kItemTitle, 207, 10, 1},  {kItemHeading, 10, 70, 10}, {kItemValueText, 300, 80, 11},
    {kItemSixLineBox, 10, 140, 12}, {kItemPanel, 290, 140, 13}, {kItemHeadingPanel, 10, 330, 14},
    {kItemTwoPartField, 10, 385}, {kItemBottomButton, 530, 430, 11}, {},
};
MenuItem g_pageC[] = {
    {kItemPicture, 10, 10},       {kItemBigPicture, 230, 10},   {kItemLargeList, 10, 200, 12},
    {kItemWideList, 330, 200},    {kItemDescriptionField, 10, 420}, {kItemWideField, 240, 10},
    {kItemBottomButton, 530, 430, 11}, {},
};

// Every line the tests look for starts with "menu: ".
void Say(const char* what) { std::printf("menu: %s\n", what); }

// Runs once per menu step while no text entry starts or ends on this step.
void UpdateA() {
    MenuKeys& k = MenuKeyWords();
    MenuItem* items = g_pageA;
    if (items[1].state & kItemClicked) ++g_okClicks, Say("ok clicked");
    if (items[2].state & kItemClicked) --g_counter;
    if (items[3].state & kItemClicked) ++g_counter;
    g_counterText = std::to_string(g_counter);
    items[6].text = g_counterText.c_str();
    MenuItem& list = items[10];
    // The arrow buttons set the same key words as the Up and Down keys, so both take one path
    // below.
    if (items[4].state & kItemClicked) k.up = 1;
    if (items[5].state & kItemClicked) k.down = 1;
    // Each key word is cleared once used, so a step moves the selection one row, held within 0 to
    // maximum: at 11 of 11, Down leaves it at 11.
    if (k.down) list.value = std::min(list.value + 1, list.maximum), k.down = 0;
    if (k.up) list.value = std::max(list.value - 1, 0.0f), k.up = 0;
    // The scroll bar only mirrors the list's selection.
    items[11].value = list.value;
    // Rounds to the nearest whole number: 49.6 + 0.5 gives 50.
    g_sliderText = std::to_string(static_cast<int>(items[7].value + 0.5f));
    items[7].text = g_sliderText.c_str();
    g_captionText = std::to_string(static_cast<int>(items[8].value + 0.5f));
    items[8].text = g_captionText.c_str();
    if (items[12].state & kItemClicked) ++g_spotClicks, Say("hot spot clicked");
    if (items[14].state & kItemClicked) Say("hidden button clicked");
    if (items[0].state & kItemClicked) SetMenuPage(1);
    if (k.enter) SetMenuPage(1);
    // 5 is the code MenuLoop returns and the tests expect.
    if (k.esc) RequestQuit(5);
}

// The text box: a click starts an entry, which a press on another item ends as Return does; Return
// ends it and leaves state 2 for one step. Button 14 is hidden while the entry is open.
int g_entryOpen = 0;
// While an entry is open, only the first branch can run; a step where an entry starts or ends
// skips UpdateA.
void UpdateAWithEntry() {
    MenuItem& box = g_pageA[9];
    MenuItem& hidden = g_pageA[14];
    // The entry has ended once the menu is back to normal; the hidden button is shown again.
    if (g_entryOpen && MenuState() == kMenuNormal) {
        g_entryOpen = 0;
        hidden.flags &= ~kItemHidden;
        // Only an entry ended by Return leaves the box clicked, so a press elsewhere ends it
        // without printing.
        if (box.state == kItemClicked) {
            g_typed = TextEntryText();
            std::string hex;
            // Each byte becomes two upper-case hex digits and a space: "A" gives "41 ".
            for (unsigned char c : g_typed) {
                char b[4];
                std::snprintf(b, sizeof b, "%02X ", c);
                hex += b;
            }
            std::printf("menu: typed %s\n", hex.c_str());
        }
        // Clearing the state keeps the same click from starting a new entry on the next step.
        box.state = 0;
        return;
    }
    if (!g_entryOpen && box.state == kItemClicked) {
        StartTextEntry(&box, "", 12, true);
        g_entryOpen = 1;
        // Hiding button 14 keeps a press where it stood from ending the entry.
        hidden.flags |= kItemHidden;
        Say("text entry started");
        return;
    }
    UpdateA();
}

void UpdateB() {
    MenuKeys& k = MenuKeyWords();
    if ((g_pageB[7].state & kItemClicked) || k.enter) SetMenuPage(2);
    if (k.esc) RequestQuit(5);
}

void UpdateC() {
    MenuKeys& k = MenuKeyWords();
    // Page C's button, Esc or Return all end the loop with code 5.
    if ((g_pageC[6].state & kItemClicked) || k.esc || k.enter) RequestQuit(5);
}

// Prints on each page entry; the tests count pages by these lines.
void EnterPage() { std::printf("menu: page %d\n", CurrentMenuPage()); }

int TestPageFlow(const char*) {
    const StartupState& s = Startup();
    // The front end loads from the startup data folder, track pack and first folder before any
    // page is set.
    FrontEndLoad(&TheRenderInterface(), FrontEndPaths{s.dataFolder, s.trackPackPath, s.folders[0]});
    std::printf("menu: %u worlds\n", WorldCount());
    MenuItem* a = g_pageA;
    a[7].maximum = 100;
    a[8].maximum = 10;
    // The caption slider runs from 0 to 10 and starts at 5.
    a[8].value = 5;
    a[10].list = kRows;
    a[10].maximum = 11;
    a[11].maximum = 11;
    g_pageB[3].list = kLines;
    g_pageB[4].text = "UN PANNEAU DE TEXTE QUI PASSE A LA LIGNE TOUT SEUL";
    g_pageB[5].text = "EN-TETE";
    g_pageB[6].text = "CHAMP";
    g_pageC[2].list = kRows;
    g_pageC[2].maximum = 11;
    g_pageC[3].list = kRows;
    g_pageC[3].maximum = 11;
    g_pageC[3].value = 4;
    g_pageC[4].text = "DESCRIPTION";
    g_pageC[5].text = "LARGE";
    // Pages 0, 1 and 2 each run their own update and print on entry.
    SetMenuPageEntry(0, MenuPage{1, g_pageA, UpdateAWithEntry, nullptr, EnterPage, nullptr});
    SetMenuPageEntry(1, MenuPage{3, g_pageB, UpdateB, nullptr, EnterPage, nullptr});
    SetMenuPageEntry(2, MenuPage{2, g_pageC, UpdateC, nullptr, EnterPage, nullptr});
    SetMenuPage(0);
    const int code = MenuLoop();
    // CurrentMenuPage still names the page the loop ended on.
    std::printf("menu: loop ended with %d on page %d\n", code, CurrentMenuPage());
    std::printf("menu: counter %d ok %d spot %d slider %s caption %s list %d\n", g_counter, g_okClicks,
                g_spotClicks, g_sliderText.c_str(), g_captionText.c_str(), static_cast<int>(a[10].value));
    FrontEndFree();
    return 0;
}

}  // namespace
}  // namespace kes

int main(int argc, char** argv) {
    // Line buffering writes each printed line out at once, since the tests read stdout redirected
    // to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // GameMain runs TestPageFlow where the game's own flow would run.
    kes::SetGameFlow(kes::TestPageFlow);
    return kes::GameMain(std::vector<std::string>(argv, argv + argc));
}
