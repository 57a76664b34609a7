// Drawing of buttons, texts, items, lists and the cursor from the button textures and the fonts.
#include <algorithm>
#include <vector>

#include "game/core/render/RenderInterface.h"
#include "game/core/sprite/Sprites.h"
#include "game/core/text/TextTable.h"
#include "game/frontend/menu/ButtonImages.h"
#include "game/frontend/menu/FrontEnd.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/menu/MenuInternal.h"
#include "platform/sys/Fpu.h"

namespace kes {

namespace {

// The list selection bar.
constexpr TextureRect kSelectionBar = {kSelectionBarTexels[0] / 256, kSelectionBarTexels[1] / 256,
                                       kSelectionBarTexels[2] / 256, kSelectionBarTexels[3] / 256};
// The cursor's texels, two in from each edge of its 256-texel texture.
constexpr TextureRect kCursorRect = {2.0f / 256, 2.0f / 256, 254.0f / 256, 254.0f / 256};

// With no menu renderer, no texture is selected.
void Select(uint32_t handle) {
    if (RenderInterface* r = MenuRenderer()) r->SelectTexture(handle);
}

// Label 0 gives null; the text drawers get that null as the text.
const char* Label(const MenuItem* item) { return item->label ? GetText(static_cast<int>(item->label)) : nullptr; }

// Offsets and sizes are in 640 x 480 pixels from the item's corner. column and row are the cell
// size, visible is how many rows show, barLeft/barRight is the bar's span, and engineRows says
// whether DrawList draws the rows itself.
struct ListGeometry {
    int32_t originX, originY, width, height, column, row, visible, barLeft, barRight;
    bool engineRows, largeBar;
    int32_t rowsLeft, rowsRight;  // where the rows' texts go: from their start to the frame or the knob
};

// Only list types 16, 18 and 21 have geometry; any other type gives null. For example, type 16
// shows 11 rows of 14 pixels (154) inside its 156-pixel-high area.
const ListGeometry* ListFor(uint32_t type) {
    static const ListGeometry kList16 = {15, 15, 119, 156, 7, 14, 11, 8, 136, true, false, 8, 139};
    static const ListGeometry kList18 = {20, 70, 154, 260, 11, 20, 13, 20, 158, false, true, 20, 174};
    static const ListGeometry kList21 = {19, 23, 217, 228, 7, 12, 19, 19, 249, true, false, 19, 272};
    switch (type) {
    case kItemListBox: return &kList16;
    case kItemLargeList: return &kList18;
    case kItemWideList: return &kList21;
    default: return nullptr;
    }
}

// The frame of every picture is two pixels wide; texts keep two more pixels from it.
constexpr int32_t kTextInset = 4;

// One picture an item draws, placed from the item's corner.
struct Piece {
    // Index into kButtons.
    uint32_t image;
    // Offset of the picture from the item's corner, in pixels.
    int32_t dx, dy;
};

// The pictures that hold an item's texts (none for the types without text).
std::vector<Piece> PiecesOf(uint32_t type) {
    // Items built from several pictures list each one. The wide list, for example, is four
    // quarters placed at offsets 145 and 135.
    switch (type) {
    case kItemTitle: return {{0, 0, 0}};
    case kItemHeading: return {{1, 0, 0}};
    case kItemField: case kItemSlider: return {{2, 0, 0}};
    case kItemValueText: return {{3, 0, 0}};
    case kItemBottomButton: return {{4, 0, 0}};
    case kItemMenuButton: return {{6, 0, 0}};
    case kItemTextBox: return {{17, 0, 0}};
    case kItemSixLineBox: return {{18, 0, 0}};
    case kItemCaptionSlider: return {{19, 0, 0}};
    case kItemListBox: return {{22, 0, 0}};
    case kItemPanel: return {{23, 0, 0}};
    case kItemLargeList: return {{24, 0, 0}, {25, 0, 176}};
    case kItemWideList: return {{27, 0, 0}, {30, 145, 0}, {31, 0, 135}, {32, 145, 135}};
    case kItemHeadingPanel: return {{28, 0, 0}, {29, 172, 0}};
    case kItemTwoPartField: return {{34, 0, 0}, {35, 172, 0}};
    case kItemDescriptionField: return {{41, 0, 0}, {42, 172, 0}};
    case kItemWideField: return {{43, 0, 0}, {44, 178, 0}};
    default: return {};
    }
}

// Where the item's text area is split between a label and a value beside it.
constexpr int32_t kFieldValueLeft = 205, kSliderValueLeft = 190;

// Records the list area as screen fractions, together with the inverse cell sizes, so a press can
// be turned into a cell. For example, a press 14 pixels below the top of type 16 is 14/480 of the
// screen; times 480/14 that is row 1.
void DrawList(ViewRecord* view, MenuItem* item, const ListGeometry& g) {
    const float left = item->hit[0] + static_cast<float>(g.originX) / 640.0f;
    const float top = item->hit[1] + static_cast<float>(g.originY) / 480.0f;
    item->listArea[0] = left;
    item->listArea[1] = top;
    item->listArea[2] = left + static_cast<float>(g.width) / 640.0f;
    item->listArea[3] = top + static_cast<float>(g.height) / 480.0f;
    item->inverseColumn = 640.0f / static_cast<float>(g.column);
    item->inverseRow = 480.0f / static_cast<float>(g.row);
    const int32_t rowY0 = g.originY;
    // A maximum of 0 means no selection, so no bar is drawn.
    if (item->maximum != 0) {
        const int32_t selected = plat::FloatToInt(item->value);
        int32_t first = plat::FloatToInt(item->firstRow);
        if (selected < first) first = selected;
        // Scrolls only enough to keep the selection in view. With 11 visible rows, firstRow 0 and
        // value 15, first becomes 5 and the bar sits on visible row 10.
        if (selected > first + g.visible - 1) first = selected - (g.visible - 1);
        // Written back so the scroll position carries into the next frame and into hit tests.
        item->firstRow = static_cast<float>(first);
        const int32_t r = selected - first;
        int32_t barLeft = g.barLeft, barRight = g.barRight;
        // A wide list may set its own bar span, measured from the default left edge. For example,
        // item barLeft 10 and barRight 100 give pixels 29 to 119.
        if (item->type == kItemWideList && item->barLeft != 0) {
            barLeft = g.barLeft + item->barLeft;
            barRight = g.barLeft + item->barRight;
        }
        const int32_t y = item->y + rowY0 + g.row * r;
        // The large list uses a 19-pixel bar; the others use 11 pixels.
        const int32_t height = g.largeBar ? 19 : 11;
        const Sprite bar = {static_cast<float>(item->x + barLeft) / 640.0f, static_cast<float>(y) / 480.0f,
                            static_cast<float>(item->x + barRight) / 640.0f, static_cast<float>(y + height) / 480.0f,
                            0.5f, kButtonNormal, &kSelectionBar};
        // The bar comes from button texture 0.
        Select(FrontEnd().buttons[0]);
        DrawSprites(&bar, 1);
    }
    // The large list has engineRows false, so its page draws the rows itself.
    if (!g.engineRows || !item->list) return;
    const int32_t first = plat::FloatToInt(item->firstRow);
    int32_t count = 0;
    while (item->list[count]) ++count;
    // A row longer than the list is wide (a long world name) is fitted to end inside the frame,
    // before the scroll bar beside it.
    const MenuTextArea rows = MenuListTextArea(*item);
    for (int32_t r = 0; r < g.visible && first + r < count; ++r) {
        // Skips rows above the top of the list when firstRow is negative.
        if (first + r < 0) continue;
        DrawMenuTextIn(view, item->x + g.rowsLeft, item->y + rowY0 + g.row * r, item->list[first + r], 4, false, 44,
                       rows);
    }
}

}  // namespace

// Returns the union of the item's pictures, inset by kTextInset on every side. For a heading panel
// this runs from x to past x+172 plus the width of picture 29. A type with no pictures gets an
// empty area at its corner, with no inset.
MenuTextArea MenuItemTextArea(const MenuItem& item) {
    MenuTextArea area{item.x, item.y, item.x, item.y};
    bool first = true;
    for (const Piece& p : PiecesOf(item.type)) {
        const ButtonImage& b = kButtons[p.image];
        // The list box's picture leaves its last eight texels clear (lists stand close beside it).
        const int32_t clear = p.image == 22 ? 8 : 0;
        const int32_t left = item.x + p.dx, top = item.y + p.dy;
        const int32_t right = left + static_cast<int32_t>(b.right - b.left) - clear;
        const int32_t bottom = top + static_cast<int32_t>(b.bottom - b.top);
        // The first picture replaces the corner-only starting area; later pictures widen it.
        if (first) area = {left, top, right, bottom};
        area.left = std::min(area.left, left), area.top = std::min(area.top, top);
        area.right = std::max(area.right, right), area.bottom = std::max(area.bottom, bottom);
        first = false;
    }
    if (!first) {
        area.left += kTextInset, area.top += kTextInset;
        area.right -= kTextInset, area.bottom -= kTextInset;
    }
    return area;
}

// Runs from the rows' start to the frame or knob edge. For a type 16 item at (100, 50) this is x
// 108 to 239 and y 65 to 221. Types that are not lists fall back to the item's text area.
MenuTextArea MenuListTextArea(const MenuItem& item) {
    const ListGeometry* g = ListFor(item.type);
    if (!g) return MenuItemTextArea(item);
    return {item.x + g->rowsLeft, item.y + g->originY, item.x + g->rowsRight, item.y + g->originY + g->height};
}

// An image index out of range draws nothing and leaves outRect untouched. Texture coordinates are
// texels over 256, so every image lies on a 256-texel page.
void DrawButton(ViewRecord*, int32_t x, int32_t y, uint32_t image, float* outRect, uint32_t colour) {
    if (image >= kButtonImageCount) return;
    const ButtonImage& b = kButtons[image];
    const float w = b.right - b.left, h = b.bottom - b.top;
    const float left = static_cast<float>(x) / 640.0f, top = static_cast<float>(y) / 480.0f;
    const TextureRect rect = {b.left / 256.0f, b.top / 256.0f, b.right / 256.0f, b.bottom / 256.0f};
    const Sprite s = {left, top, (static_cast<float>(x) + w) / 640.0f, (static_cast<float>(y) + h) / 480.0f, 0.5f,
                      colour, &rect};
    Select(FrontEnd().buttons[b.texture]);
    DrawSprites(&s, 1);
    // The hit rectangle is in screen fractions, widened by 0.05 pixel. For example, a 100-pixel
    // image at x 64 spans 0.1 to 0.1 + 100.05/640.
    if (outRect) {
        outRect[0] = left;
        outRect[1] = top;
        outRect[2] = left + (w + 0.05f) / 640.0f;
        outRect[3] = top + (h + 0.05f) / 480.0f;
    }
}

void DrawMenuCursor() {
    if (!FrontEnd().cursor) return;
    int32_t x = 0, y = 0;
    MenuCursor(&x, &y);
    // A 52 x 52 sprite placed 5 pixels left of and 2 above the pointer.
    const Sprite s = {static_cast<float>(x - 5) / 640.0f, static_cast<float>(y - 2) / 480.0f,
                      static_cast<float>(x + 47) / 640.0f, static_cast<float>(y + 50) / 480.0f, 0.0f, 0xFFFFFFFFu,
                      &kCursorRect};
    Select(FrontEnd().cursor);
    DrawSprites(&s, 1);
}

// A null or hidden item draws nothing, and its drawn hook does not run either.
void DrawMenuItem(ViewRecord* view, MenuItem* item) {
    if (!item || (item->flags & kItemHidden)) return;
    const int32_t x = item->x, y = item->y;
    const bool lit = (item->state & kItemLit) != 0;
    const char* label = Label(item);
    // Every text stays inside the item's pictures; a label and the value beside it share them.
    const MenuTextArea inside = MenuItemTextArea(*item);
    auto leftOf = [&](int32_t dx) {
        MenuTextArea a = inside;
        // A label gets the part of the area left of the value's edge; the value gets the part to
        // its right.
        a.right = x + dx;
        return a;
    };
    auto rightOf = [&](int32_t dx) {
        MenuTextArea a = inside;
        a.left = x + dx;
        return a;
    };
    // A lit button's label moves with the lit picture drawn over it.
    auto moved = [&](int32_t by) {
        MenuTextArea a = inside;
        a.left += by, a.top += by, a.right += by, a.bottom += by;
        return a;
    };
    MenuTextArea wrapping = inside;
    wrapping.wrap = true;
    auto text = [&](int32_t dx, int32_t dy, const char* s, uint32_t font, bool centred, const MenuTextArea& area,
                    uint32_t perLine = 44) { DrawMenuTextIn(view, x + dx, y + dy, s, font, centred, perLine, area); };
    // The knob draws picture 8 and writes item->hit, so for sliders and lists the knob, not the
    // frame, becomes the pressable rectangle.
    auto knob = [&](int32_t dx, int32_t dy) { DrawButton(view, x + dx, y + dy, 8, item->hit, kButtonNormal); };
    // The normal picture takes the hit rectangle. The lit picture is drawn over it, offset and
    // tinted with kButtonLit, only while the item is lit.
    auto litButton = [&](uint32_t normal, uint32_t lighted, int32_t offset) {
        DrawButton(view, x, y, normal, item->hit, kButtonNormal);
        if (lit) DrawButton(view, x + offset, y + offset, lighted, nullptr, kButtonLit);
    };
    // With no range the fraction is 0, and the knob-drawing types then skip the knob anyway.
    const float fraction = item->maximum != 0 ? item->value / item->maximum : 0.0f;
    switch (item->type) {
    case kItemTitle:
        DrawButton(view, x, y, 0, nullptr, kButtonNormal);
        text(118, 22, label, 3, true, inside);
        break;
    case kItemHeading:
        DrawButton(view, x, y, 1, nullptr, kButtonNormal);
        text(122, 17, label, 3, true, inside);
        break;
    case kItemField:
        DrawButton(view, x, y, 2, nullptr, kButtonNormal);
        text(209, 10, item->text, 6, false, rightOf(kFieldValueLeft));
        text(89, 10, label, 1, true, leftOf(kFieldValueLeft));
        break;
    case kItemValueText:
        DrawButton(view, x, y, 3, nullptr, kButtonNormal);
        text(83, 8, label ? label : item->text, 1, true, inside);
        break;
    case kItemBottomButton:
        litButton(4, 5, 2);
        text(lit ? 49 : 47, lit ? 9 : 7, label, 1, false, moved(lit ? 2 : 0));
        break;
    case kItemMenuButton:
        litButton(6, 7, 2);
        text(lit ? 83 : 81, lit ? 8 : 6, label, 1, false, moved(lit ? 2 : 0));
        break;
    case kItemSlider:
        DrawButton(view, x, y, 2, nullptr, kButtonNormal);
        // The knob travels 150 pixels over the full range; value 5 of maximum 10 puts it at 8 + 75
        // = 83.
        if (item->maximum != 0) knob(8 + plat::FloatToInt(150.0f * fraction), 36);
        text(194, 19, item->text, 6, false, rightOf(kSliderValueLeft));
        text(87, 11, label, 1, true, leftOf(kSliderValueLeft));
        break;
    case kItemLeftArrow: litButton(13, 14, 0); break;
    case kItemRightArrow: litButton(11, 12, 0); break;
    case kItemUpArrow: litButton(15, 16, 0); break;
    case kItemDownArrow: litButton(9, 10, 0); break;
    case kItemTextBox:
        DrawButton(view, x, y, 17, item->hit, kButtonNormal);
        // The kItemSecondFont flag switches the text from font 3 to font 4.
        text(16, 46, item->text, (item->flags & kItemSecondFont) ? 4 : 3, false, inside);
        text(101, 16, label, 1, true, inside);
        break;
    case kItemSixLineBox:
        DrawButton(view, x, y, 18, item->hit, kButtonNormal);
        // At most six rows are drawn, stopping early at the list's null end.
        for (int32_t i = 0; item->list && i < 6 && item->list[i]; ++i)
            text(19, 47 + 12 * i, item->list[i], 4, false, inside);
        text(100, 15, label, 1, true, inside);
        break;
    case kItemCaptionSlider:
        DrawButton(view, x, y, 19, nullptr, kButtonNormal);
        if (item->maximum != 0) knob(8 + plat::FloatToInt(150.0f * fraction), 68);
        text(87, 43, item->text, 6, true, inside);
        text(88, 11, label, 1, true, inside);
        break;
    case kItemScrollBar:
        DrawButton(view, x, y, 21, nullptr, kButtonNormal);
        // The knob moves from y -8 at 0 to y 87 at the maximum.
        if (item->maximum != 0) knob(-5, -8 + plat::FloatToInt(95.0f * fraction));
        break;
    case kItemListBox:
        DrawButton(view, x, y, 22, item->hit, kButtonNormal);
        DrawList(view, item, *ListFor(item->type));
        break;
    case kItemPanel:
        DrawButton(view, x, y, 23, nullptr, kButtonNormal);
        // The panel's text wraps inside the picture, at up to 30 characters a line.
        text(12, 52, item->text, 4, false, wrapping, 30);
        text(104, 16, label, 3, true, inside);
        break;
    case kItemLargeList: {
        DrawButton(view, x, y, 24, item->hit, kButtonNormal);
        DrawButton(view, x, y + 176, 25, nullptr, kButtonNormal);
        // The list area is measured from the frame; the knob then takes the hit rectangle.
        DrawList(view, item, *ListFor(item->type));
        // The knob runs from y 112 to 292 over the range.
        if (item->maximum != 0) knob(175, 112 + plat::FloatToInt(180.0f * fraction));
        text(88, 12, label, 3, true, inside);
        break;
    }
    case kItemPicture: DrawButton(view, x, y, 26, nullptr, kButtonNormal); break;
    case kItemBigPicture: DrawButton(view, x, y, 33, nullptr, kButtonNormal); break;
    case kItemWideList: {
        DrawButton(view, x, y, 27, item->hit, kButtonNormal);
        DrawButton(view, x + 145, y, 30, nullptr, kButtonNormal);
        DrawButton(view, x, y + 135, 31, nullptr, kButtonNormal);
        DrawButton(view, x + 145, y + 135, 32, nullptr, kButtonNormal);
        DrawList(view, item, *ListFor(item->type));
        // The knob runs from y 49 to 209 over the range.
        if (item->maximum != 0) knob(275, 49 + plat::FloatToInt(160.0f * fraction));
        break;
    }
    case kItemHeadingPanel:
        DrawButton(view, x, y, 28, nullptr, kButtonNormal);
        DrawButton(view, x + 172, y, 29, nullptr, kButtonNormal);
        // The item's own text wins over its label when both are set.
        text(172, 18, item->text ? item->text : label, 3, true, inside);
        break;
    case kItemTwoPartField:
        DrawButton(view, x, y, 34, nullptr, kButtonNormal);
        DrawButton(view, x + 172, y, 35, nullptr, kButtonNormal);
        text(19, 12, item->text, 4, false, wrapping);
        break;
    case kItemHotSpot:
        DrawButton(view, x, y, 38, item->hit, kButtonNormal);
        if (lit) DrawButton(view, x, y, 40, nullptr, kButtonNormal);
        break;
    case kItemDescriptionField:
        DrawButton(view, x, y, 41, nullptr, kButtonNormal);
        DrawButton(view, x + 172, y, 42, nullptr, kButtonNormal);
        text(19, 12, item->text, 4, false, wrapping);
        break;
    case kItemWideField:
        DrawButton(view, x, y, 43, nullptr, kButtonNormal);
        DrawButton(view, x + 178, y, 44, nullptr, kButtonNormal);
        text(14, 15, item->text, 3, false, wrapping);
        break;
    default: break;
    }
    // The hook runs after the item's pictures and texts, so a page can draw on top of them.
    if (item->drawn) item->drawn();
}

}  // namespace kes
