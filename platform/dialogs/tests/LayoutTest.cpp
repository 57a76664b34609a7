// The layout of a dialog's controls, with widths given by the test instead of a font: a template that
// fits stays as it was; fields that need more room push their line along, carry it onto a new line
// when it gets too long, and move everything below down, the group boxes growing round their controls.
#include <gtest/gtest.h>

#include <map>

#include "platform/dialogs/Layout.h"

namespace plat {
namespace {

constexpr int kLabelX = 10, kFieldX = 11, kLabelY = 12, kFieldY = 13, kSpinner = 14, kBelow = 15, kGroup = 16, kName = 17;

// Sun Position in a group: "X [field] Y [field]", a field with a spinner below, and a name field
// reaching the group's right edge.
DialogTemplate Panel() {
    DialogTemplate t;
    t.width = 190;
    t.height = 130;
    t.controls = {
        {ControlKind::GroupBox, kGroup, "Sun Position", 4, 4, 182, 96},
        {ControlKind::Static, kLabelX, "X", 10, 22, 10, 16},
        {ControlKind::Edit, kFieldX, "", 22, 20, 44, 20},
        {ControlKind::Static, kLabelY, "Y", 70, 22, 10, 16},
        {ControlKind::Edit, kFieldY, "", 82, 20, 44, 20},
        {ControlKind::Edit, kBelow, "", 10, 46, 60, 20},
        {ControlKind::Spinner, kSpinner, "", 72, 46, 30, 20},
        {ControlKind::Edit, kName, "", 10, 72, 172, 20},
        {ControlKind::Button, 18, "Hidden", 10, 72, 60, 20, kStyleHidden},
        {ControlKind::Button, 19, "Last", 10, 104, 60, 20},
    };
    return t;
}

class Layout : public ::testing::Test {
protected:
    Layout() : dialog(Panel(), [](Dialog&, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }) {}
    DialogLayout Run(float available) {
        ControlNeeds needs;
        needs.width = [this](const Control& c) { return width.count(c.tmpl.id) ? width[c.tmpl.id] : 0.0f; };
        needs.height = [this](const Control& c, float) { return height.count(c.tmpl.id) ? height[c.tmpl.id] : 0.0f; };
        return LayOutDialog(dialog, available, needs);
    }
    const LayoutBox& Box(const DialogLayout& l, int id) {
        for (size_t i = 0; i < dialog.Controls().size(); ++i)
            if (dialog.Controls()[i].tmpl.id == id) return l.boxes[i];
        static LayoutBox none;
        return none;
    }
    void ExpectBox(const DialogLayout& l, int id, LayoutBox b) {
        const LayoutBox& got = Box(l, id);
        EXPECT_FLOAT_EQ(got.left, b.left) << id;
        EXPECT_FLOAT_EQ(got.top, b.top) << id;
        EXPECT_FLOAT_EQ(got.right, b.right) << id;
        EXPECT_FLOAT_EQ(got.bottom, b.bottom) << id;
    }
    Dialog dialog;
    std::map<int, float> width, height;
};

TEST_F(Layout, ATemplateThatFitsStaysAsItWas) {
    // Only a label is as wide as its text rather than its template.
    width = {{kFieldX, 40}, {kLabelX, 8}};
    const DialogLayout l = Run(190);
    for (size_t i = 0; i < dialog.Controls().size(); ++i) {
        const ControlTemplate& t = dialog.Controls()[i].tmpl;
        EXPECT_FLOAT_EQ(l.boxes[i].left, t.x) << t.id;
        EXPECT_FLOAT_EQ(l.boxes[i].top, t.y) << t.id;
        EXPECT_FLOAT_EQ(l.boxes[i].Width(), t.id == kLabelX ? 8 : t.width) << t.id;
        EXPECT_FLOAT_EQ(l.boxes[i].Height(), t.height) << t.id;
    }
    EXPECT_FLOAT_EQ(l.width, 190);
    EXPECT_FLOAT_EQ(l.height, 130);
}

TEST_F(Layout, AWiderFieldPushesItsLineAlong) {
    width = {{kFieldX, 54}};
    const DialogLayout l = Run(190);
    ExpectBox(l, kFieldX, {22, 20, 76, 40});
    // The Y label keeps its gap of 4 after the field, its field its gap of 2 after the label.
    ExpectBox(l, kLabelY, {80, 22, 90, 38});
    ExpectBox(l, kFieldY, {92, 20, 136, 40});
    ExpectBox(l, kBelow, {10, 46, 70, 66});
    ExpectBox(l, kGroup, {4, 4, 186, 100});
}

TEST_F(Layout, ALineTooLongGoesOnBelowAndEverythingUnderItMovesDown) {
    // Both fields at 80: "Y [field]" no longer fits the group (inner right edge 182) and starts a new
    // line at the line's left edge, 2 below the first; the line is 22 taller.
    width = {{kFieldX, 80}, {kFieldY, 80}};
    const DialogLayout l = Run(190);
    ExpectBox(l, kFieldX, {22, 20, 102, 40});
    ExpectBox(l, kLabelY, {10, 44, 20, 60});
    ExpectBox(l, kFieldY, {22, 42, 102, 62});
    ExpectBox(l, kBelow, {10, 68, 70, 88});
    ExpectBox(l, kSpinner, {72, 68, 102, 88});
    ExpectBox(l, kName, {10, 94, 182, 114});
    ExpectBox(l, kGroup, {4, 4, 186, 122});
    ExpectBox(l, 19, {10, 126, 70, 146});
    EXPECT_FLOAT_EQ(l.height, 152);  // the template's margin of 6 below its lowest control
}

TEST_F(Layout, AWiderPanelWidensGroupsAndTheFieldsThatFillThem) {
    const DialogLayout l = Run(215);
    ExpectBox(l, kGroup, {4, 4, 211, 100});
    ExpectBox(l, kName, {10, 72, 207, 92});
    ExpectBox(l, kFieldX, {22, 20, 66, 40});  // a field that did not reach the edge keeps its width
    EXPECT_FLOAT_EQ(l.width, 215);
}

TEST_F(Layout, ASpinnerStaysWithItsFieldAndWhatCannotFitIsCut) {
    // A field of 150 and its spinner no longer fit on one line; as they are alone on it, the spinner
    // goes on below. A control wider than any line is cut to the line.
    width = {{kBelow, 150}, {kName, 400}};
    const DialogLayout l = Run(190);
    ExpectBox(l, kBelow, {10, 46, 160, 66});
    ExpectBox(l, kSpinner, {10, 68, 40, 88});
    ExpectBox(l, kName, {10, 94, 182, 114});
}

TEST_F(Layout, AValueWrappedOverMoreLinesPushesWhatIsBelow) {
    height = {{kName, 44}};
    const DialogLayout l = Run(190);
    ExpectBox(l, kName, {10, 72, 182, 116});
    ExpectBox(l, kGroup, {4, 4, 186, 124});
    ExpectBox(l, 19, {10, 128, 70, 148});
}

TEST_F(Layout, HiddenControlsTakeNoRoom) {
    // The hidden button shares the name field's place: shown, it goes on below the name, and what is
    // under them moves down.
    dialog.Show(18, true);
    const DialogLayout shown = Run(190);
    ExpectBox(shown, kName, {10, 72, 182, 92});
    ExpectBox(shown, 18, {10, 94, 70, 114});
    ExpectBox(shown, 19, {10, 126, 70, 146});
    dialog.Show(18, false);
    const DialogLayout hidden = Run(190);
    ExpectBox(hidden, 18, {10, 72, 70, 92});
    ExpectBox(hidden, 19, {10, 104, 70, 124});
}

}  // namespace
}  // namespace plat
