#include "platform/dialogs/Layout.h"

#include <algorithm>

namespace plat {

namespace {

// Room kept between a group's frame and the controls inside it, and between lines that had to be split.
constexpr float kGroupInset = 4;
constexpr float kLineGap = 2;
// A field this close to its group's inner right edge in the template is meant to fill the group's width.
constexpr float kReachesEdge = 8;

// A combo box's template height is that of its list dropped down; the box itself is one row.
constexpr int kComboRow = 20;

LayoutBox TemplateBox(const ControlTemplate& t) {
    const float x = static_cast<float>(t.x), y = static_cast<float>(t.y);
    const int height = t.kind == ControlKind::ComboBox ? std::min(t.height, kComboRow) : t.height;
    return {x, y, x + static_cast<float>(std::max(t.width, 8)), y + static_cast<float>(std::max(height, 8))};
}

bool Contains(const LayoutBox& outer, const LayoutBox& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right + 1 && inner.bottom <= outer.bottom + 1;
}

bool Stretches(ControlKind k) {
    return k == ControlKind::Edit || k == ControlKind::ComboBox || k == ControlKind::ListBox ||
           k == ControlKind::MultiListBox || k == ControlKind::Trackbar;
}

// A label followed by its field: they move to a new line together.
bool IsLabel(ControlKind k) { return k == ControlKind::Static; }
// Controls as wide as what they draw (a label's text, a spinner's arrows) rather than as their template:
// the room the template gave them beyond that is what a line gives up first.
bool TakesOnlyItsNeed(ControlKind k) { return k == ControlKind::Static || k == ControlKind::Spinner; }

class Placer {
public:
    Placer(const Dialog& dialog, float available, const ControlNeeds& needs)
        : controls_(const_cast<Dialog&>(dialog).Controls()), needs_(needs) {
        templateWidth_ = static_cast<float>(dialog.Template().width);
        templateHeight_ = static_cast<float>(dialog.Template().height);
        right_ = std::max(templateWidth_, available);
        const size_t n = controls_.size();
        out_.boxes.resize(n);
        parent_.assign(n, -1);
        for (size_t i = 0; i < n; ++i) templ_.push_back(TemplateBox(controls_[i].tmpl));
    }

    DialogLayout Run() {
        FindParents();
        WidenGroups();
        PlaceLines();
        PlaceGroupsAndHidden();
        float lowest = 0, lowestTemplate = 0;
        out_.width = right_;
        for (size_t i = 0; i < controls_.size(); ++i) {
            if (!controls_[i].visible) continue;
            lowest = std::max(lowest, out_.boxes[i].bottom);
            lowestTemplate = std::max(lowestTemplate, templ_[i].bottom);
            out_.width = std::max(out_.width, out_.boxes[i].right);
        }
        out_.height = std::max(lowest + std::max(0.0f, templateHeight_ - lowestTemplate), templateHeight_ + ShiftAbove(1e9f));
        return out_;
    }

private:
    bool Visible(size_t i) const { return controls_[i].visible; }
    bool IsGroup(size_t i) const { return controls_[i].tmpl.kind == ControlKind::GroupBox; }

    // Each visible control's innermost visible group box.
    void FindParents() {
        for (size_t i = 0; i < controls_.size(); ++i) {
            float best = 1e30f;
            for (size_t g = 0; g < controls_.size(); ++g) {
                if (g == i || !IsGroup(g) || !Visible(g) || !Contains(templ_[g], templ_[i])) continue;
                const float area = templ_[g].Width() * templ_[g].Height();
                if (IsGroup(i) && area <= templ_[i].Width() * templ_[i].Height()) continue;
                if (area < best) best = area, parent_[i] = static_cast<int>(g);
            }
        }
    }

    float TemplateRightOf(int container) const { return container < 0 ? templateWidth_ : templ_[static_cast<size_t>(container)].right; }
    float RightOf(int container) const { return container < 0 ? right_ : out_.boxes[static_cast<size_t>(container)].right; }
    // The right edge the controls of a container may reach.
    float LimitOf(int container) const { return container < 0 ? right_ : RightOf(container) - kGroupInset; }
    float TemplateLimitOf(int container) const {
        return container < 0 ? templateWidth_ : TemplateRightOf(container) - kGroupInset;
    }

    // A group keeps its distance to its container's right edge, so it widens with the dialog.
    void WidenGroups() {
        std::vector<size_t> groups;
        for (size_t i = 0; i < controls_.size(); ++i)
            if (IsGroup(i)) groups.push_back(i);
        // Outer groups first: they are the larger.
        std::sort(groups.begin(), groups.end(), [&](size_t a, size_t b) {
            return templ_[a].Width() * templ_[a].Height() > templ_[b].Width() * templ_[b].Height();
        });
        for (size_t g : groups) {
            out_.boxes[g] = templ_[g];
            const float margin = TemplateRightOf(parent_[g]) - templ_[g].right;
            out_.boxes[g].right = std::max(templ_[g].right, RightOf(parent_[g]) - margin);
        }
    }

    float NeedWidth(size_t i) const { return needs_.width ? needs_.width(controls_[i]) : 0.0f; }
    float NeedHeight(size_t i, float width) const { return needs_.height ? needs_.height(controls_[i], width) : 0.0f; }

    struct Line {
        int parent;
        float top, bottom;          // template, of all its members
        float bandTop, bandBottom;  // the rows every member shares
        std::vector<size_t> members;
    };

    // The visible controls other than groups, in lines: those of one container whose template boxes
    // share rows. A control as tall as several rows (a list, a swatch) belongs to the line of its first
    // row; the controls beside its lower rows make lines of their own.
    std::vector<Line> Lines() const {
        std::vector<size_t> order;
        for (size_t i = 0; i < controls_.size(); ++i)
            if (Visible(i) && !IsGroup(i)) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return templ_[a].top != templ_[b].top ? templ_[a].top < templ_[b].top : templ_[a].left < templ_[b].left;
        });
        std::vector<Line> lines;
        for (size_t i : order) {
            Line* joined = nullptr;
            for (Line& l : lines)
                if (l.parent == parent_[i] && templ_[i].top < l.bandBottom && templ_[i].bottom > l.bandTop) joined = &l;
            if (!joined) {
                lines.push_back({parent_[i], templ_[i].top, templ_[i].bottom, templ_[i].top, templ_[i].bottom, {}});
                joined = &lines.back();
            }
            joined->bottom = std::max(joined->bottom, templ_[i].bottom);
            joined->bandTop = std::max(joined->bandTop, templ_[i].top);
            joined->bandBottom = std::min(joined->bandBottom, templ_[i].bottom);
            joined->members.push_back(i);
        }
        for (Line& l : lines)
            std::stable_sort(l.members.begin(), l.members.end(), [&](size_t a, size_t b) { return templ_[a].left < templ_[b].left; });
        return lines;
    }

    // Controls that move to a new line together: a label with the field after it, a spinner with the
    // field before it.
    static std::vector<std::vector<size_t>> Units(const std::vector<Control>& controls, const std::vector<size_t>& members) {
        std::vector<std::vector<size_t>> units;
        for (size_t k = 0; k < members.size(); ++k) {
            const ControlKind kind = controls[members[k]].tmpl.kind;
            const bool afterLabel = k > 0 && IsLabel(controls[members[k - 1]].tmpl.kind) && !IsLabel(kind) && units.back().size() == 1;
            if (units.empty() || !(afterLabel || kind == ControlKind::Spinner)) units.push_back({});
            units.back().push_back(members[k]);
        }
        return units;
    }

    // How far everything at template height y has moved down.
    float ShiftAbove(float y) const {
        float shift = 0;
        for (const auto& [top, extra] : extras_)
            if (top < y) shift += extra;
        return shift;
    }

    // The row of a line being filled.
    struct Row {
        float top = 0, bottom = 0;
        float previousRight = 0, previousTemplateRight = 0;  // of the last control placed on it
        bool empty = true;
        bool first = true;  // the template's own row, where controls keep their places unless pushed
    };

    // Places a control after the last one of the row; false (nothing placed) when it does not fit. On
    // the template's own row a control keeps its place unless pushed, or, `compact`, follows the one
    // before it as closely as the template spaced them; on a row the line continues on, the controls
    // follow one another from the line's left edge. `force` cuts a control wider than the row.
    bool Place(size_t i, const Line& line, Row& row, bool compact, bool force) {
        const LayoutBox& t = templ_[i];
        const ControlKind kind = controls_[i].tmpl.kind;
        float x = row.first ? t.left : templ_[line.members.front()].left;
        if (!row.empty) {
            const float after = row.previousRight + std::max(kLineGap, t.left - row.previousTemplateRight);
            x = row.first && !compact ? std::max(t.left, after) : after;
        }
        const float need = NeedWidth(i);
        float width = TakesOnlyItsNeed(kind) && need > 0 ? need : std::max(t.Width(), need);
        const float limit = LimitOf(line.parent);
        // A field of no declared width that reached its group's edge keeps reaching it.
        if (need <= 0 && Stretches(kind) && t.right >= TemplateLimitOf(line.parent) - kReachesEdge) width = std::max(width, limit - x);
        if (x + width > limit + 0.5f) {
            if (!force) return false;
            width = std::max(8.0f, limit - x);
        }
        const float y = row.top + (t.top - line.top);
        const float height = std::max(t.Height(), NeedHeight(i, width));
        out_.boxes[i] = {x, y, x + width, y + height};
        row.previousRight = x + width;
        row.previousTemplateRight = t.right;
        row.bottom = std::max(row.bottom, y + height);
        row.empty = false;
        return true;
    }

    void PlaceLines() {
        for (const Line& line : Lines()) {
            const float shift = ShiftAbove(line.top);
            Row row;
            row.top = row.bottom = line.top + shift;
            float lowest = row.top;
            auto newRow = [&] {
                lowest = std::max(lowest, row.bottom);
                Row next;
                next.top = next.bottom = row.bottom + kLineGap;
                next.first = false;
                row = next;
            };
            auto placeAll = [&](const std::vector<size_t>& unit, bool compact) {
                const Row before = row;
                for (size_t i : unit)
                    if (!Place(i, line, row, compact && i != unit.front(), false)) {
                        row = before;
                        return false;
                    }
                return true;
            };
            for (const std::vector<size_t>& unit : Units(controls_, line.members)) {
                // The unit where the row goes on (closer together if need be), else on a row of its
                // own, else one control after the other, each on a new row when it must.
                if (placeAll(unit, false) || placeAll(unit, true)) continue;
                if (!row.empty) newRow();
                if (placeAll(unit, false)) continue;
                for (size_t i : unit) {
                    if (Place(i, line, row, false, false)) continue;
                    // A control too wide even for a row of its own (a long name) takes the rest of this
                    // row when that is as much as its template gave it; else it starts a new row.
                    const float rest = LimitOf(line.parent) - (row.previousRight + kLineGap);
                    const bool hopeless = NeedWidth(i) > LimitOf(line.parent) - templ_[line.members.front()].left;
                    if (!row.empty && !(hopeless && rest >= templ_[i].Width())) newRow();
                    Place(i, line, row, false, true);
                }
            }
            lowest = std::max(lowest, row.bottom);
            const float extra = lowest - (line.bottom + shift);
            if (extra > 0) extras_.push_back({line.top, extra});
        }
    }

    void PlaceGroupsAndHidden() {
        for (size_t i = 0; i < controls_.size(); ++i) {
            if (IsGroup(i)) {
                out_.boxes[i].top = templ_[i].top + ShiftAbove(templ_[i].top);
                out_.boxes[i].bottom = templ_[i].bottom + ShiftAbove(templ_[i].bottom);
            } else if (!Visible(i)) {
                const float shift = ShiftAbove(templ_[i].top);
                out_.boxes[i] = {templ_[i].left, templ_[i].top + shift, templ_[i].right, templ_[i].bottom + shift};
            }
        }
    }

    const std::vector<Control>& controls_;
    const ControlNeeds& needs_;
    float templateWidth_ = 0, templateHeight_ = 0, right_ = 0;
    std::vector<LayoutBox> templ_;
    std::vector<int> parent_;
    std::vector<std::pair<float, float>> extras_;  // template top of a line, how much taller it became
    DialogLayout out_;
};

}  // namespace

DialogLayout LayOutDialog(const Dialog& dialog, float available, const ControlNeeds& needs) {
    return Placer(dialog, available, needs).Run();
}

}  // namespace plat
