// The viewport's popup menu and its properties dialog.
#include <algorithm>

#include "editor/core/Editor.h"
#include "editor/viewport/EditorViewport.h"
#include "platform/dialogs/Modal.h"

namespace qv {

namespace {

// Position i in this array is predefined view i: the popup gives it id kCmdViewFirst + i, and
// OnCommand passes i to SetView, so the order here must match the view kinds.
const char* const kViewNames[10] = {"Right", "Left", "Front", "Back", "Top", "Down", "Corner Front Left",
                                    "Corner Front Right", "Corner Back Left", "Corner Back Right"};

}  // namespace

// Any kind outside 0..9, such as -1 or 10, gives an empty string rather than a null pointer.
const char* PredefinedViewName(int32_t kind) { return kind >= 0 && kind < 10 ? kViewNames[kind] : ""; }

namespace {

// One table row ties a popup command to the tool it selects and to its label. BuildPopup uses the
// table to add the tool items, PreparePopup uses it to check the current tool, and OnCommand uses
// it to dispatch.
struct ToolItem {
    int32_t command, tool;
    const char* text;
};
constexpr ToolItem kToolItems[] = {{kCmdMove, kToolMove, "Move"},          {kCmdForward, kToolForward, "Forward / Zoom"},
                                   {kCmdRotate, kToolRotate, "Rotate"},    {kCmdTilt, kToolTilt, "Tilt"},
                                   {kCmdFieldOfView, kToolFieldOfView, "Field of View"},
                                   {kCmdSelect, kToolSelect, "Select"}};

// A new menu is built on every call. Its id ranges are kCmdViewFirst..+9, kCmdUseFirst..+15 and
// kCmdSetFirst..+15, and OnCommand decodes exactly these ranges, so changing a count here means
// changing it there too.
plat::Menu BuildPopup() {
    plat::Menu m;
    m.Append(kCmdPluginMenu, "Plugin");
    m.AppendSeparator();
    plat::Menu& views = m.AppendSubmenu("Predefined Views");
    for (int i = 0; i < 10; ++i) views.Append(kCmdViewFirst + i, kViewNames[i]);
    plat::Menu& use = m.AppendSubmenu("Use User Views");
    // Labels count from 1 and ids count from 0: "View 1" is kCmdUseFirst + 0, and OnCommand turns
    // it into UseUserView(0).
    for (int i = 0; i < 16; ++i) use.Append(kCmdUseFirst + i, "View " + std::to_string(i + 1));
    plat::Menu& set = m.AppendSubmenu("Set User Views");
    for (int i = 0; i < 16; ++i) set.Append(kCmdSetFirst + i, "View " + std::to_string(i + 1));
    m.AppendSeparator();
    for (const ToolItem& t : kToolItems) m.Append(t.command, t.text);
    m.AppendSeparator();
    m.Append(kCmdPerspective, "Perspective");
    m.Append(kCmdTopDown, "Top / Down");
    m.Append(kCmdMaxMin, "Max/Min view");
    m.Append(kCmdProperties, "Properties...");
    return m;
}

}  // namespace

// When the viewport is locked, the Plugin submenu comes from the locked target. Otherwise it comes
// from the editor's active plugin. If the viewport is locked but locked_ is null, there is no
// submenu.
void EditorViewport::PreparePopup(plat::Menu& m) {
    m = BuildPopup();
    QvMenu pluginMenu = nullptr;
    if (flags_ & kViewportLocked) pluginMenu = locked_ ? locked_->GetMenu() : nullptr;
    else if (EditorPlugin* active = set_->editor->ActivePlugin()) pluginMenu = active->GetViewportMenu(this);
    // Without a plugin menu the item is kept but greyed out, so the items below it keep their
    // places.
    if (pluginMenu) m.SetSubmenu(kCmdPluginMenu, reinterpret_cast<plat::Menu*>(pluginMenu));
    else m.EnableItem(kCmdPluginMenu, false);
    // These enable and check states follow the same rules that OnCommand applies before toggling.
    // Locked blocks both modes. Top/down blocks perspective, and perspective is then shown
    // unchecked even if its bit is set.
    if (flags_ & kViewportLocked) {
        m.EnableItem(kCmdPerspective, false);
        m.EnableItem(kCmdTopDown, false);
    } else if (flags_ & kViewportTopDown) {
        m.CheckItem(kCmdTopDown, true);
        m.EnableItem(kCmdPerspective, false);
    } else if (flags_ & kViewportPerspective) {
        m.CheckItem(kCmdPerspective, true);
    }
    // Only the row whose tool equals set_->tool gets a check mark. A tool that is not in the table
    // leaves every tool item unchecked.
    for (const ToolItem& t : kToolItems)
        if (set_->tool == t.tool) m.CheckItem(t.command, true);
}

void EditorViewport::ShowPopup() {
    set_->LeaveEmptyViews();
    plat::Menu menu;
    PreparePopup(menu);
    // A result of 0 runs no command.
    if (const int command = plat::TrackPopup(menu)) OnCommand(command);
}

// Ids are tested in this order: the three view ranges, the tools, the fixed items, then plugin
// ids. For example, kCmdSetFirst + 3 becomes SetUserView(3).
void EditorViewport::OnCommand(int32_t id) {
    if (id >= kCmdViewFirst && id < kCmdViewFirst + 10) return SetView(id - kCmdViewFirst);
    if (id >= kCmdUseFirst && id < kCmdUseFirst + 16) return UseUserView(id - kCmdUseFirst);
    if (id >= kCmdSetFirst && id < kCmdSetFirst + 16) return SetUserView(id - kCmdSetFirst);
    for (const ToolItem& t : kToolItems)
        if (id == t.command) return set_->ChooseTool(t.tool);
    switch (id) {
        case kCmdPerspective:
            // Perspective toggles only while neither locked nor top/down is set, matching the
            // greyed items. Invalidate(0) then repaints the viewport in the new mode.
            if (!(flags_ & (kViewportLocked | kViewportTopDown))) {
                flags_ ^= kViewportPerspective;
                Invalidate(0);
            }
            return;
        case kCmdTopDown:
            // Top/down may toggle while the perspective bit is set. That bit is left as it is.
            if (!(flags_ & kViewportLocked)) {
                flags_ ^= kViewportTopDown;
                Invalidate(0);
            }
            return;
        case kCmdMaxMin:
            set_->ToggleMaximise(index_);
            return;
        case kCmdProperties:
            ShowProperties();
            return;
        default:
            break;
    }
    // Ids below kCmdPluginFirst that matched nothing above are ignored. While locked, plugin
    // commands go only to locked_, never to the active plugin.
    if (id >= kCmdPluginFirst) {
        if (flags_ & kViewportLocked) {
            if (locked_) locked_->OnCommand(id);
        } else if (EditorPlugin* active = set_->editor->ActivePlugin()) {
            active->OnCommand(id);
        }
    }
}

// Dialog "Properties of Graphic Window".
enum : int {
    // kPropFinish is 1, and it is also the value handed to d.End when the dialog closes.
    kPropAll = 1008,
    kPropRendering = 1002,
    kPropAdd = 1003,
    kPropRemove = 1004,
    kPropPlugins = 1001,
    kPropViews = 1007,
    kPropUnlocked = 1011,
    kPropLocked = 1012,
    kPropFinish = 1,
};

// The dialog edits two things. renderFlags_ is indexed by plugin and changes as soon as Add or
// Remove is clicked. The lock target is chosen through propertiesPlugin and propertiesView, and it
// takes effect only when Finish is clicked.
void EditorViewport::ShowProperties() {
    Editor& editor = *set_->editor;
    plat::DialogTemplate t;
    t.title = "Properties of Graphic Window";
    t.width = 420;
    t.height = 330;
    const std::string longestName = plat::LongestName(20);  // of a plug-in or a view
    t.controls = {
        {plat::ControlKind::Static, -1, "List of Plugins", 8, 4, 150, 16},
        {plat::ControlKind::MultiListBox, kPropAll, "", 8, 22, 150, 110, 0, longestName},
        {plat::ControlKind::Button, kPropAdd, "Add ->", 166, 40, 80, 22},
        {plat::ControlKind::Button, kPropRemove, "<- Remove", 166, 70, 80, 22},
        {plat::ControlKind::Static, -1, "Plugins that Render Window", 254, 4, 160, 16},
        {plat::ControlKind::ListBox, kPropRendering, "", 254, 22, 160, 110, 0, longestName},
        {plat::ControlKind::Static, -1, "List of Plugins", 8, 142, 150, 16},
        {plat::ControlKind::ListBox, kPropPlugins, "", 8, 160, 150, 110, 0, longestName},
        {plat::ControlKind::Static, -1, "List of Specific Views", 254, 142, 160, 16},
        {plat::ControlKind::ListBox, kPropViews, "", 254, 160, 160, 110, 0, longestName},
        {plat::ControlKind::Radio, kPropUnlocked, "Unlocked", 8, 280, 100, 18, plat::kStyleGroup},
        {plat::ControlKind::Radio, kPropLocked, "Locked", 110, 280, 100, 18},
        {plat::ControlKind::Button, kPropFinish, "Finish", 334, 300, 80, 22, plat::kStyleDefault},
    };
    // Only indices below both the plugin count and renderFlags_.size() are listed, so a flag
    // vector shorter than the plugin list hides the later plugins.
    auto fillRendering = [&](plat::Dialog& d) {
        d.ResetContent(kPropRendering);
        for (size_t i = 0; i < editor.PluginCount() && i < renderFlags_.size(); ++i)
            if (renderFlags_[i]) d.AddString(kPropRendering, editor.Plugin(i)->GetName());
    };
    auto fillViews = [&](plat::Dialog& d) {
        d.ResetContent(kPropViews);
        // A selection of -1 (nothing chosen) is clamped to plugin 0. A null plugin leaves the
        // views list empty.
        EditorPlugin* p = editor.Plugin(static_cast<size_t>(std::max(propertiesPlugin, 0)));
        if (!p) return;
        for (int32_t j = 0; j < p->GetViewCount(); ++j) {
            PluginView* v = p->GetView(j);
            // A missing view or title still adds an empty line, so list position j stays equal to
            // the view index.
            d.AddString(kPropViews, v && v->GetTitle() ? v->GetTitle() : "");
        }
        // The remembered view is reselected. An index past the list, for example 5 with 3 views,
        // clears the selection instead.
        d.SetCurrent(kPropViews, propertiesView < d.Count(kPropViews) ? propertiesView : -1);
    };
    plat::RunModal(t, [&](plat::Dialog& d, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        // Both plugin lists are filled in plugin order, so a list position is the same index used
        // by renderFlags_ and editor.Plugin.
        if (msg == plat::WM_INITDIALOG) {
            for (size_t i = 0; i < editor.PluginCount(); ++i) {
                d.AddString(kPropAll, editor.Plugin(i)->GetName());
                d.AddString(kPropPlugins, editor.Plugin(i)->GetName());
            }
            fillRendering(d);
            d.SetCurrent(kPropPlugins, propertiesPlugin < d.Count(kPropPlugins) ? propertiesPlugin : -1);
            fillViews(d);
            d.CheckRadio(kPropUnlocked, kPropLocked, (flags_ & kViewportLocked) ? kPropLocked : kPropUnlocked);
            return 1;
        }
        // Only command messages are handled. Every other message returns 0, and every command
        // returns 1.
        if (msg != plat::WM_COMMAND) return 0;
        const int id = plat::LowWord(w);
        const uint16_t code = plat::HighWord(w);
        if (id == kPropAdd && code == plat::BN_CLICKED) {
            // Positions in the multi-selection list are plugin indices. Adding a plugin that is
            // already flagged changes nothing.
            for (int i : d.SelectedItems(kPropAll))
                if (static_cast<size_t>(i) < renderFlags_.size()) renderFlags_[static_cast<size_t>(i)] = 1;
            fillRendering(d);
        } else if (id == kPropRemove && code == plat::BN_CLICKED) {
            // Removal matches by name and clears only the first flagged plugin with that name.
            const std::string name = d.ItemText(kPropRendering, d.Current(kPropRendering));
            for (size_t i = 0; i < editor.PluginCount() && i < renderFlags_.size(); ++i)
                if (renderFlags_[i] && name == editor.Plugin(i)->GetName()) {
                    renderFlags_[i] = 0;
                    break;
                }
            fillRendering(d);
        } else if (id == kPropPlugins && code == plat::LBN_SELCHANGE) {
            // Choosing another plugin resets the remembered view to that plugin's first view.
            propertiesPlugin = d.Current(kPropPlugins);
            propertiesView = 0;
            fillViews(d);
        } else if (id == kPropViews && code == plat::LBN_SELCHANGE) {
            propertiesView = d.Current(kPropViews);
        } else if (id == kPropFinish && code == plat::BN_CLICKED) {
            // Finish always unlocks first, then locks again only if Locked is checked and the view
            // index is valid for the chosen plugin. Choosing Locked with no valid view therefore
            // leaves the viewport unlocked.
            Unlock();
            if (d.IsChecked(kPropLocked)) {
                EditorPlugin* p = editor.Plugin(static_cast<size_t>(std::max(propertiesPlugin, 0)));
                if (p && propertiesView >= 0 && propertiesView < p->GetViewCount()) LockTo(p->GetView(propertiesView));
            }
            Invalidate(0);
            d.End(kPropFinish);
        }
        return 1;
    });
}

}  // namespace qv
