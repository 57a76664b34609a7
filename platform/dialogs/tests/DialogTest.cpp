// Every control kind of the dialog model driven by id, with the notifications a procedure receives.
#include <gtest/gtest.h>

#include "platform/dialogs/Dialog.h"

namespace plat {
namespace {

// One notification as the fixture records it. For WM_COMMAND, id and code are the low and high
// words of wParam, and focus is the control holding the focus when it arrived (-1 for none). For
// WM_HSCROLL and WM_VSCROLL the fields are reused: id comes from lParam, code from the low word
// and the position from the high word. The defaulted == lets a test compare a whole record at
// once.
struct Note {
    uint32_t msg;
    int id;
    uint16_t code;
    int focus;
    bool operator==(const Note&) const = default;
};

// One control of each kind with its own id, plus OK. Geometry stays zero except where a style must
// be reached. Radio 18 carries kStyleGroup, so 16 and 17 exclude each other while 18 forms a group
// of its own.
DialogTemplate AllKinds() {
    DialogTemplate t;
    t.title = "All kinds";
    t.controls = {
        {ControlKind::Static, 10, "Label"},
        {ControlKind::Picture, 11, ""},
        {ControlKind::Edit, 12, "start"},
        {ControlKind::Edit, 13, "", 0, 0, 0, 0, kStyleNumber},
        {ControlKind::Button, 14, "Push"},
        {ControlKind::CheckBox, 15, "Check"},
        {ControlKind::Radio, 16, "A"},
        {ControlKind::Radio, 17, "B"},
        {ControlKind::Radio, 18, "C", 0, 0, 0, 0, kStyleGroup},
        {ControlKind::GroupBox, 19, "Group"},
        {ControlKind::ListBox, 20, ""},
        {ControlKind::MultiListBox, 21, ""},
        {ControlKind::ComboBox, 22, ""},
        {ControlKind::Trackbar, 23, ""},
        {ControlKind::Spinner, 24, ""},
        {ControlKind::Button, 25, "Hidden", 0, 0, 0, 0, kStyleHidden},
        {ControlKind::Button, 26, "Disabled", 0, 0, 0, 0, kStyleDisabled},
        {ControlKind::Button, kIdOk, "OK", 0, 0, 0, 0, kStyleDefault},
    };
    return t;
}

class DialogModel : public ::testing::Test {
protected:
    // The procedure keeps WM_INITDIALOG's lParam, records every command and scroll message, counts
    // WM_DESTROY and returns 1 to everything. notes, initParam and destroyed are declared before
    // dialog, so they are built first whatever the Dialog constructor does with the procedure.
    DialogModel()
        : dialog(AllKinds(), [this](Dialog& d, uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
              if (msg == WM_INITDIALOG) initParam = l;
              if (msg == WM_COMMAND) notes.push_back({msg, LowWord(w), HighWord(w), d.Focus()});
              // The test expects scroll messages to carry the control's id in lParam and the
              // position in the high word of wParam, e.g. {WM_HSCROLL, 23, SB_THUMBTRACK, 1200}.
              if (msg == WM_HSCROLL || msg == WM_VSCROLL)
                  notes.push_back({msg, static_cast<int>(l), LowWord(w), static_cast<int>(HighWord(w))});
              if (msg == WM_DESTROY) ++destroyed;
              return 1;
          }) {}
    std::vector<Note> notes;
    intptr_t initParam = 0;
    int destroyed = 0;
    Dialog dialog;
};

// A second Destroy must not send WM_DESTROY again. After Destroy, a click must either be refused
// or reach nothing.
TEST_F(DialogModel, InitialiseAndDestroyReachTheProcedureOnce) {
    dialog.Initialise(1234);
    EXPECT_EQ(initParam, 1234);
    dialog.Destroy();
    dialog.Destroy();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(dialog.UserClick(14) && !notes.empty()) << "nothing reaches a destroyed dialog's procedure";
}

// SetText notifies EN_CHANGE only when the text differs. UserType first moves the focus
// (EN_SETFOCUS) and then sends the change with the field focused.
TEST_F(DialogModel, EditTextNumbersAndChangeNotifications) {
    EXPECT_EQ(dialog.Text(12), "start");
    dialog.SetText(12, "abc");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_COMMAND, 12, EN_CHANGE, -1})) << "a programmatic change notifies without focus";
    dialog.SetText(12, "abc");
    EXPECT_EQ(notes.size(), 1u) << "the same text again changes nothing";

    notes.clear();
    EXPECT_TRUE(dialog.UserType(12, "2.5"));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{WM_COMMAND, 12, EN_SETFOCUS, 12}));
    EXPECT_EQ(notes[1], (Note{WM_COMMAND, 12, EN_CHANGE, 12})) << "typing notifies with the focus on the field";
    bool ok = false;
    EXPECT_DOUBLE_EQ(dialog.Float(12, &ok), 2.5);
    EXPECT_TRUE(ok);

    // Leaving the field tells it.
    notes.clear();
    dialog.UserClick(14);
    EXPECT_EQ(notes.front(), (Note{WM_COMMAND, 12, EN_KILLFOCUS, 14}));

    // kStyleNumber makes field 13 digits-only. With a limit of 3, SetText of "123456" keeps "123".
    EXPECT_FALSE(dialog.UserType(13, "12a")) << "a numbers-only edit refuses letters";
    EXPECT_TRUE(dialog.UserType(13, "42"));
    EXPECT_EQ(dialog.Int(13), 42);
    dialog.SetTextLimit(13, 3);
    dialog.SetText(13, "123456");
    EXPECT_EQ(dialog.Text(13), "123");
}

// Float accepts spaces around the number, a sign and an exponent ("1e3" gives 1000). It refuses
// empty text, trailing letters, "nan" and "inf", returning 0. ok starts opposite to the expected
// answer, so each case proves Float writes it either way.
TEST(DialogNumbers, ParsingRefusesWhatIsNotANumber) {
    Dialog d({"n", 10, 10, {{ControlKind::Edit, 1, ""}}}, nullptr);
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    for (const Case& c : {Case{"1.5", true, 1.5}, Case{" -3 ", true, -3}, Case{"+2", true, 2}, Case{"", false, 0},
                          Case{"abc", false, 0}, Case{"1.5x", false, 0}, Case{"nan", false, 0}, Case{"inf", false, 0},
                          Case{"1e3", true, 1000}}) {
        d.SetText(1, c.text);
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(d.Float(1, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // SetFloat writes six decimals: 1.0 becomes "1.000000".
    d.SetFloat(1, 1.0);
    EXPECT_EQ(d.Text(1), "1.000000");
}

// A single & is dropped and && shows as &. So "&&&Edit" shows as "&Edit" (the pair gives &, the
// lone & before E goes), and a trailing & vanishes.
TEST(DialogText, MnemonicMarkersAreNotShown) {
    const std::pair<const char*, const char*> cases[] = {
        {"&Open", "Open"}, {"Save &As...", "Save As..."}, {"Fish && Chips", "Fish & Chips"},
        {"&&&Edit", "&Edit"}, {"End&", "End"}, {"Plain", "Plain"}, {"", ""}};
    for (const auto& [text, shown] : cases) EXPECT_EQ(plat::ShownText(text), shown) << text;
}

// A world's 8-bit texts shown as their letters and read back byte for byte; what a user types that the
// code page cannot store is refused, as a letter in a digits-only field is.
TEST_F(DialogModel, EightBitTextsAreShownAsTheirLettersAndComeBackUnchanged) {
    // In a code-page dialog, Find exposes the stored UTF-8 form, while Text, ItemText, FindString
    // and Title convert back to the caller's bytes. Even the two bytes the code page leaves
    // undefined come back unchanged.
    const std::string name = "Red Valley@Vall\xe9" "e Rouge \x80\x81\x9d";  // with two bytes the code page leaves undefined
    ASSERT_TRUE(dialog.SetText(12, name));
    EXPECT_EQ(dialog.Find(12)->text, "Red Valley@Vall\xc3\xa9" "e Rouge \xe2\x82\xac\xc2\x81\xc2\x9d");
    EXPECT_EQ(dialog.Text(12), name);
    EXPECT_EQ(dialog.AddString(20, "r\xe9" "do"), 0);
    EXPECT_EQ(dialog.Find(20)->items[0], "r\xc3\xa9" "do");
    EXPECT_EQ(dialog.ItemText(20, 0), "r\xe9" "do");
    EXPECT_EQ(dialog.FindString(20, "r\xe9" "do"), 0);
    dialog.SetTitle("Cr\xeate");
    EXPECT_EQ(dialog.Template().title, "Cr\xc3\xaate");
    EXPECT_EQ(dialog.Title(), "Cr\xeate");

    // Typed (UTF-8): stored in the code page; a letter it lacks refuses the text, the field keeps its own.
    notes.clear();
    // Typed text arrives as UTF-8 and is stored in the code page. A letter the page lacks, or
    // input that is not valid UTF-8, refuses the whole text and the field keeps its old one.
    EXPECT_TRUE(dialog.UserType(12, "Carri\xc3\xa8re \xe2\x82\xac"));
    EXPECT_EQ(dialog.Text(12), "Carri\xe8re \x80");
    EXPECT_FALSE(dialog.UserType(12, "\xc5\x81\xc3\xb3" "d\xc5\xba"));  // Polish: L with stroke, z with acute
    EXPECT_FALSE(dialog.UserType(12, "cut \xc3"));                    // not UTF-8 at all
    // Each refusal has its cause, for the script that typed it.
    EXPECT_EQ(dialog.WhyTypingIsRefused(12, "\xc5\x81\xc3\xb3"),
              "the text holds a letter Windows-1252 has no byte for, and the texts are kept in Windows-1252");
    EXPECT_EQ(dialog.WhyTypingIsRefused(12, "cut \xc3"), "the text is not UTF-8");
    EXPECT_EQ(dialog.WhyTypingIsRefused(13, "12a"), "control 13 takes digits only");
    EXPECT_EQ(dialog.WhyTypingIsRefused(14, "x"), "control 14 is not an edit field");
    EXPECT_EQ(dialog.WhyTypingIsRefused(999, "x"), "no focused control to type into");
    EXPECT_EQ(dialog.WhyTypingIsRefused(12, "fine"), "");
    EXPECT_EQ(dialog.Text(12), "Carri\xe8re \x80");
    // Refused typing sends nothing, so only the focus and the one accepted change are recorded.
    EXPECT_EQ(notes.size(), 2u);  // the focus, then the one change taken
    EXPECT_TRUE(dialog.Accepts(12, U'\u00e9'));
    EXPECT_FALSE(dialog.Accepts(12, U'\u0141'));
    // Accepts applies the same digits-only rule per character: U'7' passes, while U'7' + 100 and
    // '.' do not.
    EXPECT_FALSE(dialog.Accepts(13, U'7' + 100));
    EXPECT_TRUE(dialog.Accepts(13, U'7'));
    EXPECT_FALSE(dialog.Accepts(13, U'.'));

    // A limit counts characters, not the bytes they take on screen.
    dialog.SetTextLimit(12, 6);
    // Each of the eight bytes is one character (two bytes once stored as UTF-8), and the limit of
    // 6 keeps six of them.
    dialog.SetText(12, "\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9");
    EXPECT_EQ(dialog.Text(12), "\xe9\xe9\xe9\xe9\xe9\xe9");
}

// With TextCoding::Utf8 no conversion happens: texts are stored and returned byte for byte, and
// any letter is accepted.
TEST(DialogText, AUtf8DialogKeepsItsTextsAsTheyAre) {
    DialogTemplate t;
    t.title = "Load A World to Edit";
    t.coding = TextCoding::Utf8;
    t.controls = {{ControlKind::Edit, 1, ""}, {ControlKind::ListBox, 2, ""}};
    Dialog d(t, [](Dialog&, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
    d.SetText(1, "For\xc3\xaat.wld");
    EXPECT_EQ(d.Find(1)->text, "For\xc3\xaat.wld");
    EXPECT_EQ(d.Text(1), "For\xc3\xaat.wld");
    d.AddString(2, "\xc5\x81\xc3\xb3" "d\xc5\xba.wld");  // a name no 8-bit code page holds
    EXPECT_EQ(d.ItemText(2, 0), "\xc5\x81\xc3\xb3" "d\xc5\xba.wld");
    EXPECT_TRUE(d.UserType(1, "\xc5\x81\xc3\xb3" "d\xc5\xba.wld"));
    EXPECT_TRUE(d.Accepts(1, U'\u0141'));
}

// A check box toggles on each click. Clicking a radio clears only the others of its group, which
// ends where kStyleGroup starts a new one.
TEST_F(DialogModel, ButtonsCheckBoxesAndRadioGroups) {
    EXPECT_TRUE(dialog.UserClick(14));
    EXPECT_EQ(notes.back(), (Note{WM_COMMAND, 14, BN_CLICKED, 14}));

    EXPECT_TRUE(dialog.UserClick(15));
    EXPECT_TRUE(dialog.IsChecked(15));
    dialog.UserClick(15);
    EXPECT_FALSE(dialog.IsChecked(15)) << "a check box toggles";

    dialog.UserClick(16);
    dialog.UserClick(18);
    EXPECT_TRUE(dialog.IsChecked(16)) << "18 starts a group of its own";
    EXPECT_TRUE(dialog.IsChecked(18));
    dialog.UserClick(17);
    EXPECT_FALSE(dialog.IsChecked(16));
    EXPECT_TRUE(dialog.IsChecked(17));
    EXPECT_TRUE(dialog.IsChecked(18));

    // CheckRadio works on the id range 16..18 regardless of groups, so it clears 18 as well.
    dialog.CheckRadio(16, 18, 16);
    EXPECT_TRUE(dialog.IsChecked(16));
    EXPECT_FALSE(dialog.IsChecked(17));
    EXPECT_FALSE(dialog.IsChecked(18));
}

// A hidden or disabled control refuses every user action and sends nothing. The program's own
// setters still work on it. An unknown id reads as empty text, and Has reports false.
TEST_F(DialogModel, DisabledAndHiddenControlsTakeNoUserAction) {
    EXPECT_FALSE(dialog.UserClick(26));
    EXPECT_FALSE(dialog.UserClick(25));
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(dialog.IsVisible(25));
    dialog.Show(25, true);
    dialog.Enable(26, true);
    EXPECT_TRUE(dialog.UserClick(25));
    EXPECT_TRUE(dialog.UserClick(26));
    dialog.Enable(14, false);
    EXPECT_FALSE(dialog.IsEnabled(14));
    EXPECT_FALSE(dialog.UserClick(14));
    // The program still sets a hidden control's state.
    dialog.Show(12, false);
    EXPECT_TRUE(dialog.SetText(12, "x"));
    EXPECT_EQ(dialog.Text(12), "x");
    EXPECT_FALSE(dialog.Has(999));
    EXPECT_EQ(dialog.Text(999), "");
}

// A list starts with no selection (-1). Selecting past the last item fails. Text of a single list
// is its selected item.
TEST_F(DialogModel, ListsSingleMultipleAndDropDown) {
    for (const char* s : {"one", "two", "three"}) {
        dialog.AddString(20, s);
        dialog.AddString(21, s);
        dialog.AddString(22, s);
    }
    EXPECT_EQ(dialog.Count(20), 3);
    EXPECT_EQ(dialog.Current(20), -1);
    EXPECT_TRUE(dialog.UserSelect(20, 1));
    EXPECT_EQ(notes.back(), (Note{WM_COMMAND, 20, LBN_SELCHANGE, 20}));
    EXPECT_EQ(dialog.Text(20), "two");
    EXPECT_FALSE(dialog.UserSelect(20, 3));
    EXPECT_EQ(dialog.FindString(20, "three"), 2);

    EXPECT_TRUE(dialog.UserSelectMany(21, {0, 2}));
    EXPECT_EQ(dialog.SelectedItems(21), (std::vector<int>{0, 2}));
    // SetSelected changes one item of a multiple list without notifying; here it turns {0, 2} into
    // {1, 2}.
    dialog.SetSelected(21, 1, true);
    dialog.SetSelected(21, 0, false);
    EXPECT_EQ(dialog.SelectedItems(21), (std::vector<int>{1, 2}));
    EXPECT_FALSE(dialog.UserSelectMany(21, {5}));

    EXPECT_TRUE(dialog.UserSelect(22, 2));
    EXPECT_EQ(notes.back(), (Note{WM_COMMAND, 22, CBN_SELCHANGE, 22}));
    EXPECT_EQ(dialog.ItemText(22, dialog.Current(22)), "three");

    dialog.ResetContent(20);
    EXPECT_EQ(dialog.Count(20), 0);
    EXPECT_EQ(dialog.Current(20), -1);
    // AddString on a control that is not a list returns -1.
    EXPECT_EQ(dialog.AddString(14, "not a list"), -1);
}

// Positions are clamped to the range: 5000 becomes 3000. A user drag sends SB_THUMBTRACK with the
// new position, then SB_ENDSCROLL. Ticks are kept as set.
TEST_F(DialogModel, TrackbarAndSpinnerStayInRangeAndNotify) {
    dialog.SetRange(23, 0, 3000);
    dialog.SetTick(23, 2000);
    dialog.SetPosition(23, 500);
    EXPECT_EQ(dialog.Position(23), 500);
    dialog.SetPosition(23, 5000);
    EXPECT_EQ(dialog.Position(23), 3000);
    EXPECT_TRUE(dialog.UserMoveTrackbar(23, 1200));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, 23, SB_THUMBTRACK, 1200}));
    EXPECT_EQ(notes[1].code, SB_ENDSCROLL);
    EXPECT_EQ(dialog.Find(23)->ticks, std::vector<int>{2000});

    // A spin past the range clamps to 10, and the notification reports the clamped position.
    dialog.SetRange(24, -10, 10);
    EXPECT_TRUE(dialog.UserSpin(24, 50));
    EXPECT_EQ(dialog.Position(24), 10);
    EXPECT_EQ(notes.back(), (Note{WM_VSCROLL, 24, SB_THUMBPOSITION, 10}));
}

// A picture reports clicks with STN_CLICKED but takes no focus, so focus stays -1.
TEST_F(DialogModel, PictureClickAndColour) {
    dialog.SetColour(11, 0x00112233);
    EXPECT_EQ(dialog.Colour(11), 0x112233u);
    EXPECT_TRUE(dialog.UserClick(11));
    EXPECT_EQ(notes.back(), (Note{WM_COMMAND, 11, STN_CLICKED, -1}));
}

// UserEnter sends the default button's command as if it were clicked. A close the procedure leaves
// unhandled (returns 0) ends the dialog with kIdCancel.
TEST(DialogModal, EnterPressesTheDefaultButtonAndCloseCancels) {
    int clicked = 0;
    Dialog d({"t", 10, 10, {{ControlKind::Button, 7, "Go", 0, 0, 0, 0, kStyleDefault}}},
             [&](Dialog& self, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
                 if (msg == WM_COMMAND && LowWord(w) == 7) {
                     ++clicked;
                     self.End(7);
                     return 1;
                 }
                 return 0;
             });
    d.UserEnter();
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(d.Ended());
    EXPECT_EQ(d.Result(), 7);

    Dialog c({"t", 10, 10, {}}, [](Dialog&, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
    c.UserClose();
    EXPECT_TRUE(c.Ended());
    EXPECT_EQ(c.Result(), kIdCancel) << "an unhandled close cancels";
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

// Templates are keyed by module pointer and by number or name, so two modules may both use 101.
// The lookup passes a different char array from the one registered, cast to uintptr_t, so names
// must match by text. Forgetting one module leaves the other's templates.
TEST(DialogTemplates, FoundByModuleAndNumberOrName) {
    int moduleA = 0, moduleB = 0;
    RegisterDialogTemplate(&moduleA, 101, {"Panel A", 10, 10, {}});
    RegisterDialogTemplate(&moduleB, 101, {"Panel B", 10, 10, {}});
    RegisterDialogTemplate(&moduleA, "EDITORDLG", {"Named", 10, 10, {}});
    EXPECT_EQ(FindDialogTemplate(&moduleA, 101)->title, "Panel A");
    EXPECT_EQ(FindDialogTemplate(&moduleB, 101)->title, "Panel B");
    static const char kName[] = "EDITORDLG";
    EXPECT_EQ(FindDialogTemplate(&moduleA, reinterpret_cast<uintptr_t>(kName))->title, "Named");
    EXPECT_EQ(FindDialogTemplate(&moduleA, 102), nullptr);
    ForgetDialogTemplates(&moduleA);
    EXPECT_EQ(FindDialogTemplate(&moduleA, 101), nullptr);
    EXPECT_NE(FindDialogTemplate(&moduleB, 101), nullptr);
}

}  // namespace
}  // namespace plat
