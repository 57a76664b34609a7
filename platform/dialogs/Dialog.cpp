/*
 * Keeps a dialog's controls as plain state and delivers window-style messages (init, command,
 * close, scroll, destroy) to a single dialog procedure. Texts are held in shown UTF-8: the
 * constructor and setters convert in through Shown, and getters convert back out through Owned,
 * according to the template's coding. Program-side setters send no notification except an edit
 * field's text change. The User* methods act as the user would, changing state first and then
 * sending the notification the procedure expects. Templates are registered per module under a
 * number or a name, and FindDialogTemplate looks them up.
 */
#include "platform/dialogs/Dialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/bytes/Windows1252.h"

namespace plat {

namespace {

// These kinds hold items, and their Text is the text of the current item.
bool IsList(ControlKind k) {
    return k == ControlKind::ListBox || k == ControlKind::MultiListBox || k == ControlKind::ComboBox;
}
// These kinds carry a minimum, maximum and position instead of text.
bool IsRanged(ControlKind k) { return k == ControlKind::Trackbar || k == ControlKind::Spinner; }

// Only spaces and tabs are trimmed, so Int and Float accept blanks around a number but not line
// breaks.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Converts the title and control texts to shown form once, so everything kept afterwards is UTF-8.
// Lists and ranged controls start with no text of their own. Enabled and visible come from the
// style bits.
Dialog::Dialog(DialogTemplate tmpl, DialogProc proc) : tmpl_(std::move(tmpl)), proc_(std::move(proc)) {
    tmpl_.title = Shown(tmpl_.title);
    for (ControlTemplate& t : tmpl_.controls) {
        t.text = Shown(t.text);
        t.widest = Shown(t.widest);
    }
    for (const ControlTemplate& t : tmpl_.controls) {
        Control c;
        c.tmpl = t;
        if (!IsList(t.kind) && !IsRanged(t.kind)) c.text = t.text;
        c.enabled = !(t.style & kStyleDisabled);
        c.visible = !(t.style & kStyleHidden);
        controls_.push_back(std::move(c));
    }
}

// WM_DESTROY still reaches the procedure once if Destroy was never called.
Dialog::~Dialog() { Destroy(); }

void Dialog::Initialise(intptr_t param) { Send(WM_INITDIALOG, 0, param); }

// The destroyed_ flag makes repeat calls do nothing. Clearing proc_ afterwards makes every later
// Send return 0.
void Dialog::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (proc_) proc_(*this, WM_DESTROY, 0, 0);
    proc_ = nullptr;
}

intptr_t Dialog::Send(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (!proc_) return 0;
    // Keep the procedure alive while it runs, even when it destroys its own dialog.
    DialogProc proc = proc_;
    const intptr_t handled = proc(*this, msg, wParam, lParam);
    // Default handling of the close box: cancel.
    if (msg == WM_CLOSE && !handled) End(kIdCancel);
    return handled;
}

// The first result wins and later calls are ignored; nothing is closed here.
void Dialog::End(intptr_t result) {
    if (ended_) return;
    ended_ = true;
    result_ = result;
}

// Negative ids are never found, so controls with id −1, such as the message box's label, cannot be
// addressed. When ids are duplicated, the first control wins.
Control* Dialog::Find(int id) {
    if (id < 0) return nullptr;
    for (Control& c : controls_)
        if (c.tmpl.id == id) return &c;
    return nullptr;
}

const Control* Dialog::Find(int id) const { return const_cast<Dialog*>(this)->Find(id); }

// The procedure reads the id from the low word and the code from the high word, as BoxProc does;
// lParam carries the id as well.
void Dialog::Command(int id, uint16_t code) {
    Send(WM_COMMAND, MakeWParam(static_cast<uint16_t>(id), code), id);
}

namespace {

// On equal lengths the first string is kept.
std::string Longer(std::string a, std::string b) { return a.size() >= b.size() ? a : b; }

}  // namespace

// Formats both limits and keeps the longer. With "%.1f", −10 and 5 give "-10.0" over "5.0".
std::string WidestNumber(const char* format, double low, double high) {
    char a[64], b[64];
    std::snprintf(a, sizeof a, format, low);
    std::snprintf(b, sizeof b, format, high);
    return Longer(a, b);
}

// For −5 and 100, "100" is kept because it has three characters against two.
std::string WidestInteger(long long low, long long high) { return Longer(std::to_string(low), std::to_string(high)); }

// The words are repeated and then cut at `characters` bytes of Windows-1252, one byte per
// character. For UTF-8 coding the cut name is converted afterwards, so each accented letter then
// takes two bytes.
std::string LongestName(size_t characters, TextCoding coding) {
    // Words of a real track name, accented letters and capitals among them.
    static const std::string words = "Cuvette de la Carri\xe8re WOLFSBURG Vall\xe9" "e ";
    std::string name;
    while (name.size() < characters) name += words;
    name.resize(characters);
    return coding == TextCoding::Utf8 ? Windows1252ToUtf8(name) : name;
}

std::string Dialog::Shown(const std::string& owned) const {
    return tmpl_.coding == TextCoding::Windows1252 ? Windows1252ToUtf8(owned) : owned;
}

// Characters without a Windows-1252 byte come back as '?', so only texts that went in through
// Shown round-trip exactly.
std::string Dialog::Owned(const std::string& shown) const {
    return tmpl_.coding == TextCoding::Windows1252 ? Utf8ToWindows1252OrMark(shown) : shown;
}

bool Dialog::SetText(int id, const std::string& text) { return SetShownText(id, Shown(text)); }

// For an edit field with a limit, the text is cut by characters, not bytes: with a limit of 5,
// "Vallée" keeps "Vallé", which is 6 bytes.
bool Dialog::SetShownText(int id, std::string shown) {
    Control* c = Find(id);
    if (!c) return false;
    if (c->tmpl.kind == ControlKind::Edit && c->textLimit > 0)
        shown.resize(Utf8Prefix(shown, static_cast<size_t>(c->textLimit)).size());
    // Setting the same text again sends no EN_CHANGE, so a procedure that writes back the text it
    // has just read is not called once more.
    if (c->text == shown) return true;
    c->text = std::move(shown);
    if (c->tmpl.kind == ControlKind::Edit) Command(id, EN_CHANGE);
    return true;
}

// A list with no current item gives an empty string, because ItemText rejects index −1.
std::string Dialog::Text(int id) const {
    const Control* c = Find(id);
    if (!c) return {};
    if (IsList(c->tmpl.kind)) return ItemText(id, c->current);
    return Owned(c->text);
}

bool Dialog::SetInt(int id, long value) { return SetText(id, std::to_string(value)); }

// The whole trimmed text must parse. " 42 " gives 42, while "42a", "+42", an empty text or an
// out-of-range number give 0 with *ok false.
long Dialog::Int(int id, bool* ok) const {
    const std::string text = Text(id);
    const std::string_view s = Trim(text);
    long value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    const bool good = !s.empty() && ec == std::errc() && end == s.data() + s.size();
    if (ok) *ok = good;
    return good ? value : 0;
}

// The value goes through SetText, so coding conversion, the text limit and EN_CHANGE apply as for
// any text.
bool Dialog::SetFloat(int id, double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return SetText(id, text);
}

// Drops '&' markers and turns "&&" into a single '&'. "Save && &Quit" becomes "Save & Quit", and a
// lone trailing '&' disappears.
std::string ShownText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') shown += '&', ++i;
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// Unlike Int, a leading '+' is allowed: "+2.5" gives 2.5. Infinite or NaN results and out-of-range
// values are refused.
double Dialog::Float(int id, bool* ok) const {
    const std::string text = Text(id);
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    const bool good = !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
    if (ok) *ok = good;
    return good ? value : 0.0;
}

// A negative limit becomes 0, which SetShownText treats as no limit. The text already present is
// not cut until it is next set.
void Dialog::SetTextLimit(int id, int characters) {
    if (Control* c = Find(id)) c->textLimit = std::max(0, characters);
}

// Disabling the focused control drops focus to −1 without sending EN_KILLFOCUS.
bool Dialog::Enable(int id, bool on) {
    Control* c = Find(id);
    if (!c) return false;
    c->enabled = on;
    if (!on && focus_ == id) focus_ = -1;
    return true;
}

bool Dialog::IsEnabled(int id) const {
    const Control* c = Find(id);
    return c && c->enabled;
}

bool Dialog::Show(int id, bool on) {
    Control* c = Find(id);
    if (!c) return false;
    c->visible = on;
    return true;
}

bool Dialog::IsVisible(int id) const {
    const Control* c = Find(id);
    return c && c->visible;
}

// Works on a control of any kind and sends no BN_CLICKED.
bool Dialog::Check(int id, bool on) {
    Control* c = Find(id);
    if (!c) return false;
    c->checked = on;
    return true;
}

bool Dialog::IsChecked(int id) const {
    const Control* c = Find(id);
    return c && c->checked;
}

// Every control with an id in [first, last] is unchecked except the one equal to id. An id outside
// the range unchecks them all.
void Dialog::CheckRadio(int first, int last, int id) {
    for (Control& c : controls_)
        if (c.tmpl.id >= first && c.tmpl.id <= last) c.checked = (c.tmpl.id == id);
}

// selected grows with items so the two stay the same length. Returns the new index, or −1 for a
// missing or non-list control.
int Dialog::AddString(int id, const std::string& text) {
    Control* c = Find(id);
    if (!c || !IsList(c->tmpl.kind)) return -1;
    c->items.push_back(Shown(text));
    c->selected.push_back(false);
    return static_cast<int>(c->items.size()) - 1;
}

void Dialog::ResetContent(int id) {
    Control* c = Find(id);
    if (!c || !IsList(c->tmpl.kind)) return;
    c->items.clear();
    c->selected.clear();
    c->current = -1;
}

// Returns 0 for a missing control or one that is not a list.
int Dialog::Count(int id) const {
    const Control* c = Find(id);
    return c && IsList(c->tmpl.kind) ? static_cast<int>(c->items.size()) : 0;
}

// Non-list controls have no items, so they also give an empty string.
std::string Dialog::ItemText(int id, int index) const {
    const Control* c = Find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return {};
    return Owned(c->items[static_cast<size_t>(index)]);
}

// Index −1 clears the current item. No LBN_SELCHANGE is sent.
bool Dialog::SetCurrent(int id, int index) {
    Control* c = Find(id);
    if (!c || !IsList(c->tmpl.kind) || index < -1 || index >= static_cast<int>(c->items.size())) return false;
    c->current = index;
    return true;
}

int Dialog::Current(int id) const {
    const Control* c = Find(id);
    return c ? c->current : -1;
}

// Index −1 sets every item's selection at once.
bool Dialog::SetSelected(int id, int index, bool on) {
    Control* c = Find(id);
    if (!c || c->tmpl.kind != ControlKind::MultiListBox) return false;
    if (index == -1) {
        std::fill(c->selected.begin(), c->selected.end(), on);
        return true;
    }
    if (index < 0 || index >= static_cast<int>(c->selected.size())) return false;
    c->selected[static_cast<size_t>(index)] = on;
    return true;
}

// A multi-selection list gives its selected indices in ascending order; any other control gives
// only its current item, if there is one.
std::vector<int> Dialog::SelectedItems(int id) const {
    std::vector<int> out;
    const Control* c = Find(id);
    if (!c) return out;
    if (c->tmpl.kind == ControlKind::MultiListBox) {
        for (size_t i = 0; i < c->selected.size(); ++i)
            if (c->selected[i]) out.push_back(static_cast<int>(i));
    } else if (c->current >= 0) {
        out.push_back(c->current);
    }
    return out;
}

// The search text is converted to shown form first and matched exactly; the first match wins.
int Dialog::FindString(int id, const std::string& text) const {
    const Control* c = Find(id);
    if (!c) return -1;
    const std::string shown = Shown(text);
    for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i] == shown) return static_cast<int>(i);
    return -1;
}

// Limits given in the wrong order are swapped, and the position is clamped. SetRange(id, 10, 0)
// gives 0..10 and moves a position of 15 to 10.
void Dialog::SetRange(int id, int minimum, int maximum) {
    Control* c = Find(id);
    if (!c || !IsRanged(c->tmpl.kind)) return;
    c->minimum = std::min(minimum, maximum);
    c->maximum = std::max(minimum, maximum);
    c->position = std::clamp(c->position, c->minimum, c->maximum);
}

void Dialog::SetPosition(int id, int position) {
    Control* c = Find(id);
    if (!c || !IsRanged(c->tmpl.kind)) return;
    c->position = std::clamp(position, c->minimum, c->maximum);
}

int Dialog::Position(int id) const {
    const Control* c = Find(id);
    return c ? c->position : 0;
}

// Ticks are appended on any control, and duplicates are kept.
void Dialog::SetTick(int id, int position) {
    if (Control* c = Find(id)) c->ticks.push_back(position);
}

void Dialog::SetColour(int id, uint32_t bgr) {
    // Keeps only the low 24 bits: 0xFF112233 is stored as 0x112233.
    if (Control* c = Find(id)) c->colour = bgr & 0xFFFFFF;
}

bool Dialog::SetImage(int id, Bitmap bitmap) {
    Control* c = Find(id);
    if (!c) return false;
    c->image = std::make_shared<const Bitmap>(std::move(bitmap));
    return true;
}

const Bitmap* Dialog::Image(int id) const {
    const Control* c = Find(id);
    return c ? c->image.get() : nullptr;
}

uint32_t Dialog::Colour(int id) const {
    const Control* c = Find(id);
    return c ? c->colour : 0;
}

// ---- user actions

bool Dialog::UserSetFocus(int id) {
    // focus_ is updated before the notifications, so a procedure handling EN_KILLFOCUS already
    // sees the new focus. Each notification is sent only when its control is an edit field.
    Control* c = Find(id);
    if (!Usable(c)) return false;
    if (focus_ == id) return true;
    const int was = focus_;
    focus_ = id;
    if (const Control* old = Find(was); old && old->tmpl.kind == ControlKind::Edit) Command(was, EN_KILLFOCUS);
    if (c->tmpl.kind == ControlKind::Edit) Command(id, EN_SETFOCUS);
    return true;
}

// Focus moves first and the checked state changes before BN_CLICKED is sent, so the procedure
// reads the new state.
bool Dialog::UserClick(int id) {
    Control* c = Find(id);
    if (!Usable(c)) return false;
    switch (c->tmpl.kind) {
        case ControlKind::Button:
            UserSetFocus(id);
            Command(id, BN_CLICKED);
            return true;
        case ControlKind::CheckBox:
            UserSetFocus(id);
            c->checked = !c->checked;
            Command(id, BN_CLICKED);
            return true;
        case ControlKind::Radio: {
            UserSetFocus(id);
            // The radios of its group: the run of radios around it, a group style starting a new run.
            const size_t at = static_cast<size_t>(c - controls_.data());
            size_t first = at, last = at;
            // Walks back while the control before is a radio and the current one does not start a
            // group. A group style therefore marks the first radio of its group.
            while (first > 0 && controls_[first - 1].tmpl.kind == ControlKind::Radio &&
                   !(controls_[first].tmpl.style & kStyleGroup))
                --first;
            // Walks forward, stopping before a radio that carries the group style.
            while (last + 1 < controls_.size() && controls_[last + 1].tmpl.kind == ControlKind::Radio &&
                   !(controls_[last + 1].tmpl.style & kStyleGroup))
                ++last;
            for (size_t i = first; i <= last; ++i) controls_[i].checked = (i == at);
            Command(id, BN_CLICKED);
            return true;
        }
        // Pictures and statics notify with STN_CLICKED and do not take focus.
        case ControlKind::Picture:
        case ControlKind::Static:
            Command(id, STN_CLICKED);
            return true;
        // Any other kind only takes focus.
        default:
            return UserSetFocus(id);
    }
}

// An empty string means typing is allowed. The number style checks bytes only, so empty text
// passes it.
std::string Dialog::WhyTypingIsRefused(int id, const std::string& text) const {
    const Control* c = Find(id);
    const std::string control = "control " + std::to_string(id);
    if (!c) return "no focused control to type into";
    if (!Usable(c)) return control + " is disabled or hidden";
    if (c->tmpl.kind != ControlKind::Edit) return control + " is not an edit field";
    if (c->tmpl.style & kStyleReadOnly) return control + " is read-only";
    if (c->tmpl.style & kStyleNumber) {
        for (char ch : text)
            if (ch < '0' || ch > '9') return control + " takes digits only";
    }
    if (!IsValidUtf8(text)) return "the text is not UTF-8";
    if (tmpl_.coding == TextCoding::Windows1252 && !Utf8ToWindows1252(text))
        return "the text holds a letter Windows-1252 has no byte for, and the texts are kept in Windows-1252";
    return {};
}

// Replaces the whole text rather than inserting into it. Focus comes first, so EN_SETFOCUS reaches
// the procedure before EN_CHANGE.
bool Dialog::UserType(int id, const std::string& text) {
    if (!WhyTypingIsRefused(id, text).empty()) return false;
    UserSetFocus(id);
    return SetShownText(id, text);
}

// Checks one character at a time and, unlike WhyTypingIsRefused, does not look at whether the
// control is usable or read-only.
bool Dialog::Accepts(int id, char32_t character) const {
    const Control* c = Find(id);
    if (!c || c->tmpl.kind != ControlKind::Edit) return false;
    if ((c->tmpl.style & kStyleNumber) && (character < U'0' || character > U'9')) return false;
    return tmpl_.coding != TextCoding::Windows1252 || HoldsInWindows1252(character) || character == U'\n';
}

// Multi-selection lists are excluded. LBN_SELCHANGE is sent even when the index was already
// current.
bool Dialog::UserSelect(int id, int index) {
    Control* c = Find(id);
    if (!Usable(c) || !(c->tmpl.kind == ControlKind::ListBox || c->tmpl.kind == ControlKind::ComboBox)) return false;
    if (index < 0 || index >= static_cast<int>(c->items.size())) return false;
    UserSetFocus(id);
    c->current = index;
    Command(id, LBN_SELCHANGE);
    return true;
}

bool Dialog::UserSelectMany(int id, const std::vector<int>& items) {
    Control* c = Find(id);
    if (!Usable(c) || c->tmpl.kind != ControlKind::MultiListBox) return false;
    // Every index is checked before anything changes, so a bad index leaves the selection as it
    // was. The current item becomes the last index listed.
    for (int i : items)
        if (i < 0 || i >= static_cast<int>(c->items.size())) return false;
    UserSetFocus(id);
    std::fill(c->selected.begin(), c->selected.end(), false);
    for (int i : items) c->selected[static_cast<size_t>(i)] = true;
    c->current = items.empty() ? -1 : items.back();
    Command(id, LBN_SELCHANGE);
    return true;
}

bool Dialog::UserMoveTrackbar(int id, int position) {
    Control* c = Find(id);
    if (!Usable(c) || c->tmpl.kind != ControlKind::Trackbar) return false;
    UserSetFocus(id);
    c->position = std::clamp(position, c->minimum, c->maximum);
    // The position travels in 16 bits, so −1 arrives as 65535; Position gives the full value.
    // SB_THUMBTRACK is followed by SB_ENDSCROLL, both with the id in lParam.
    const uint16_t pos = static_cast<uint16_t>(c->position);
    Send(WM_HSCROLL, MakeWParam(SB_THUMBTRACK, pos), id);
    Send(WM_HSCROLL, MakeWParam(SB_ENDSCROLL, 0), id);
    return true;
}

// Unlike the trackbar, this leaves focus alone and sends a single WM_VSCROLL with
// SB_THUMBPOSITION.
bool Dialog::UserSpin(int id, int position) {
    Control* c = Find(id);
    if (!Usable(c) || c->tmpl.kind != ControlKind::Spinner) return false;
    c->position = std::clamp(position, c->minimum, c->maximum);
    Send(WM_VSCROLL, MakeWParam(SB_THUMBPOSITION, static_cast<uint16_t>(c->position)), id);
    return true;
}

void Dialog::UserEnter() {
    // The last button styled as default wins; with none, Enter means kIdOk. If no control has that
    // id, BN_CLICKED is still sent so the procedure can act on it.
    int id = kIdOk;
    for (const Control& c : controls_)
        if (c.tmpl.kind == ControlKind::Button && (c.tmpl.style & kStyleDefault)) id = c.tmpl.id;
    if (Find(id)) {
        UserClick(id);
    } else {
        Command(id, BN_CLICKED);
    }
}

// An unhandled close ends the dialog with kIdCancel through Send.
void Dialog::UserClose() { Send(WM_CLOSE, 0, 0); }

namespace {

// Ordered by module, then id, then name. Templates registered by number have an empty name, and
// those registered by name have id 0.
struct TemplateKey {
    const void* module;
    uintptr_t id;
    std::string name;
    bool operator<(const TemplateKey& o) const {
        if (module != o.module) return std::less<const void*>()(module, o.module);
        if (id != o.id) return id < o.id;
        return name < o.name;
    }
};

std::map<TemplateKey, DialogTemplate>& Templates() {
    static std::map<TemplateKey, DialogTemplate> templates;
    return templates;
}

}  // namespace

void RegisterDialogTemplate(const void* module, uintptr_t id, DialogTemplate tmpl) {
    // Registering under a key already present replaces its template.
    Templates()[{module, id, {}}] = std::move(tmpl);
}

void RegisterDialogTemplate(const void* module, const std::string& name, DialogTemplate tmpl) {
    Templates()[{module, 0, name}] = std::move(tmpl);
}

const DialogTemplate* FindDialogTemplate(const void* module, uintptr_t id) {
    TemplateKey key{module, id, {}};
    // An id of 65536 or more is read as a pointer to a zero-terminated name. So 101 is looked up
    // as a number, and a name pointer is looked up by its text.
    if (id >= 65536) key = {module, 0, std::string(reinterpret_cast<const char*>(id))};
    auto it = Templates().find(key);
    return it == Templates().end() ? nullptr : &it->second;
}

void ForgetDialogTemplates(const void* module) {
    auto& t = Templates();
    // erase returns the next iterator, so every template of the module is removed in one pass.
    for (auto it = t.begin(); it != t.end();) it = it->first.module == module ? t.erase(it) : std::next(it);
}

}  // namespace plat
