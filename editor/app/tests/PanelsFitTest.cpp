// Every plug-in panel and the editor's dialogs drawn at 800 x 600 through the dialog layer's ImGui front
// end with the editor's font, each field holding its widest value (a coordinate at the end of its range,
// a name of the greatest length): scrolled from top to end a page at a time, every control, once wholly
// in view, shows every character of its text whole (no glyph cut, none missing, none of another
// control's inside it) within its box, no two controls overlap, none reaches past the window's right
// edge, and the end of the panel (its last group's frame) can be scrolled into view. The glyphs are
// read from what ImGui hands the renderer; each page is also drawn with OpenGL and kept as a picture
// (tests/panels_fit/TITLE_PAGE.bmp in the build folder) to be looked at.
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/app/AppDisplay.h"
#include "editor/app/EditorApp.h"
#include "editor/render/DisplaySetup.h"
#include "editor/render/Framework.h"
#include "editor/render/FontAtlas.h"
#include "editor/render/RenderDevice.h"
#include "editor/viewport/EditorViewport.h"
#include "platform/bytes/ByteIO.h"
#include "platform/bytes/Windows1252.h"
#include "platform/dialogs/ImGuiDialogs.h"
#include "platform/dialogs/Modal.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/sys/Env.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using plat::ControlKind;

struct Box {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Overlaps(const Box& o, float slack) const {
        return left + slack < o.right && o.left + slack < right && top + slack < o.bottom && o.top + slack < bottom;
    }
    bool Holds(const Box& o, float slack) const {
        return o.left >= left - slack && o.right <= right + slack && o.top >= top - slack && o.bottom <= bottom + slack;
    }
    bool HoldsPoint(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    void Extend(float x, float y) { left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y); }
    Box Cut(const ImVec4& clip) const {
        return {std::max(left, clip.x), std::max(top, clip.y), std::min(right, clip.z), std::min(bottom, clip.w)};
    }
};

Box Drawn(const plat::Control& c) { return {c.drawn[0], c.drawn[1], c.drawn[2], c.drawn[3]}; }

// What a control takes of the window: its frame, or for a group box only its caption (the frame holds
// other controls).
Box Taken(const plat::Control& c) {
    Box b = Drawn(c);
    if (c.tmpl.kind == ControlKind::GroupBox) {
        b.right = b.left + ImGui::CalcTextSize(plat::ShownText(c.text).c_str()).x;
        b.bottom = b.top + ImGui::GetTextLineHeight();
    }
    return b;
}

struct Glyph {
    Box box;     // as it reaches the screen: cut to the clip rectangle it was drawn in
    bool whole;  // the font's whole glyph, not a part of it
};

// The glyphs of the last frame: the quads textured from the font, whose texture coordinates run down the
// quad (frames, fills and lines take one row of the texture).
std::vector<Glyph> GlyphsDrawn() {
    std::vector<Glyph> glyphs;
    const ImFont* font = ImGui::GetFont();
    auto isGlyph = [font](ImVec2 uv0, ImVec2 uv1) {
        for (const ImFontGlyph& g : font->Glyphs)
            if (std::abs(g.U0 - uv0.x) < 1e-6f && std::abs(g.V0 - uv0.y) < 1e-6f && std::abs(g.U1 - uv1.x) < 1e-6f &&
                std::abs(g.V1 - uv1.y) < 1e-6f)
                return true;
        return false;
    };
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            auto vertex = [&](unsigned e) -> const ImDrawVert& { return list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e)])]; };
            for (unsigned e = 0; e + 2 < cmd.ElemCount;) {
                const bool textured = !(vertex(e).uv.y == vertex(e + 1).uv.y && vertex(e + 1).uv.y == vertex(e + 2).uv.y);
                if (!textured || e + 5 >= cmd.ElemCount) {
                    e += 3;
                    continue;
                }
                Box at, uv;
                for (unsigned k = 0; k < 6; ++k) {
                    at.Extend(vertex(e + k).pos.x, vertex(e + k).pos.y);
                    uv.Extend(vertex(e + k).uv.x, vertex(e + k).uv.y);
                }
                const Box seen = at.Cut(cmd.ClipRect);
                if (!seen.Empty())
                    glyphs.push_back({seen, isGlyph({uv.left, uv.top}, {uv.right, uv.bottom}) && cmd.ClipRect.x <= at.left + 0.01f &&
                                                cmd.ClipRect.z >= at.right - 0.01f && cmd.ClipRect.y <= at.top + 0.01f &&
                                                cmd.ClipRect.w >= at.bottom - 0.01f});
                e += 6;
            }
        }
    }
    return glyphs;
}

std::string Name(const plat::Control& c) {
    return "\"" + plat::ShownText(c.tmpl.text) + "\" (" + std::to_string(c.tmpl.id) + ")";
}

// The text a control shows.
std::string ShownValue(const plat::Control& c) {
    switch (c.tmpl.kind) {
        case ControlKind::Static:
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::Radio:
        case ControlKind::GroupBox: return plat::ShownText(c.text);
        case ControlKind::Edit: return c.text;
        case ControlKind::ComboBox: return c.current >= 0 && c.current < static_cast<int>(c.items.size()) ? c.items[static_cast<size_t>(c.current)] : "";
        case ControlKind::ListBox:
        case ControlKind::MultiListBox: {
            std::string all;
            for (const std::string& item : c.items) all += item;
            return all;
        }
        case ControlKind::Trackbar: return std::to_string(c.position);
        default: return "";
    }
}

size_t InkedCharacters(const std::string& text) {
    size_t blanks = 0;
    for (char ch : text) blanks += ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
    return plat::Utf8Length(text) - blanks;
}

// Fields, lists and combo boxes take their widest value; a value control without one is a fault (the
// front end could not keep room for what it shows).
void FillWidest(plat::Dialog& d, std::vector<std::string>& faults) {
    for (plat::Control& c : d.Controls()) {
        const plat::ControlTemplate& t = c.tmpl;
        const bool value = (t.kind == ControlKind::Edit && !(t.style & plat::kStyleMultiLine)) || t.kind == ControlKind::ComboBox ||
                           t.kind == ControlKind::ListBox || t.kind == ControlKind::MultiListBox;
        if (t.widest.empty()) {
            if (value && c.visible) faults.push_back(Name(c) + " has no widest value");
            continue;
        }
        if (t.kind == ControlKind::Edit || t.kind == ControlKind::Static) {
            c.text = t.widest;
        } else {
            c.items = {t.widest};
            c.selected = {false};
            c.current = 0;
        }
    }
}

// One control wholly in view: every character of its text drawn whole inside its box.
void CheckShown(const plat::Control& c, const std::vector<Glyph>& glyphs, std::vector<std::string>& faults) {
    const std::string text = ShownValue(c);
    const Box box = Taken(c);
    size_t inside = 0, cut = 0;
    Box ink;
    for (const Glyph& g : glyphs) {
        if (!box.HoldsPoint((g.box.left + g.box.right) / 2, (g.box.top + g.box.bottom) / 2)) continue;
        ++inside;
        cut += !g.whole;
        ink.Extend(g.box.left, g.box.top);
        ink.Extend(g.box.right, g.box.bottom);
    }
    const size_t expected = InkedCharacters(text);
    if (inside != expected)
        faults.push_back(Name(c) + " shows " + std::to_string(inside) + " glyphs for the " + std::to_string(expected) + " of \"" + text + "\"");
    if (cut) faults.push_back(Name(c) + " cuts " + std::to_string(cut) + " glyphs of \"" + text + "\"");
    // A word (a number) is never broken over two lines.
    if (inside && text.find(' ') == std::string::npos && ink.bottom - ink.top > ImGui::GetTextLineHeight() + 1)
        faults.push_back(Name(c) + " breaks \"" + text + "\" over lines");
    // A glyph's picture may reach up to a pixel past its pen's place (a T leans left, a descender hangs
    // below the line ImGui gives a text).
    const Box room{box.left - 1, box.top, box.right + 1, box.bottom + 1};
    if (inside && !room.Holds(ink, 0.01f))
        faults.push_back(Name(c) + ": \"" + text + "\" runs out of its box " + std::to_string(box.left) + "," + std::to_string(box.top) + "," +
                         std::to_string(box.right) + "," + std::to_string(box.bottom) + " ink " + std::to_string(ink.left) + "," + std::to_string(ink.top) +
                         "," + std::to_string(ink.right) + "," + std::to_string(ink.bottom));
}

class PanelsFit : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(GRAVELON_BINARY_DIR) / "tests" / "panels_fit";
        fs::create_directories(dir);
        setenv("GRAVELON_REGISTRY", (dir / "registry").c_str(), 1);
        plat::ReloadEnv();
        plat::ClearScripts();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsClassic();
        plat::gui::UseDialogLook(kEditorDialogFontFile);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
        // QV's OpenGL renderer, on a hidden window of the display's size, for the pictures.
        plat::GfxConfig config;
        config.windowWidth = config.renderWidth = 800;
        config.windowHeight = config.renderHeight = 600;
        config.hidden = true;
        std::string error;
        gfx = plat::GfxDevice::Create(config, &error);
        ASSERT_NE(gfx, nullptr) << error;
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    }
    void TearDown() override {
        app.reset();
        if (gfx) ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext();
        gfx.reset();
        unsetenv("GRAVELON_REGISTRY");
        plat::ReloadEnv();
    }

    // Fills the dialog with its widest values, then draws it with `draw` (the window it opens is named
    // `window`) from its top to its end a page at a time, and gives its faults.
    std::vector<std::string> Sweep(plat::Dialog& d, const std::function<void()>& draw, const std::string& window) {
        std::vector<std::string> faults;
        FillWidest(d, faults);
        int page = 0;
        std::vector<bool> checked(d.Controls().size(), false), bottomSeen(d.Controls().size(), false);
        float wanted = 0;  // the scroll asked for in the frame before
        for (int frame = 0; frame < 400; ++frame) {
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            draw();
            ImGui::Begin(window.c_str());  // the same window again, to read and set its scrolling
            const ImGuiWindow* w = ImGui::GetCurrentWindow();
            const ImRect shown = w->InnerClipRect;
            const float scroll = ImGui::GetScrollY(), end = ImGui::GetScrollMaxY();
            if (frame == 2 && scroll != 0) faults.push_back("opens scrolled down by " + std::to_string(scroll));
            // The window stays where it was scrolled to (its content does not shrink as it scrolls).
            if (frame >= 3 && std::abs(scroll - wanted) > 0.5f)
                faults.push_back("scrolled to " + std::to_string(wanted) + ", the window is at " + std::to_string(scroll));
            // Two frames first, for ImGui to know the window's content; then a page a frame.
            wanted = std::min(end, scroll + std::max(20.0f, shown.GetHeight() - 20));
            if (frame >= 2) ImGui::SetScrollY(wanted);
            const ImRect outer = w->Rect();
            ImGui::End();
            ImGui::Render();
            if (frame < 2) continue;
            Picture(d.Title() + "_" + std::to_string(page++), outer);
            const Box view{shown.Min.x, shown.Min.y, shown.Max.x, shown.Max.y};
            const std::vector<Glyph> glyphs = GlyphsDrawn();
            std::vector<const plat::Control*> visible;
            for (size_t i = 0; i < d.Controls().size(); ++i) {
                const plat::Control& c = d.Controls()[i];
                if (!c.visible) continue;
                visible.push_back(&c);
                if (frame == 2 && Drawn(c).right > view.right + 0.5f) faults.push_back(Name(c) + " reaches past the window's right edge");
                // A group's frame may be taller than the window: its caption and its bottom edge must each
                // come into view.
                const Box whole = Drawn(c);
                if (whole.bottom >= view.top - 0.5f && whole.bottom <= view.bottom + 0.5f) bottomSeen[i] = true;
                if (checked[i] || !view.Holds(Taken(c), 0.5f)) continue;
                checked[i] = true;
                CheckShown(c, glyphs, faults);
            }
            if (frame == 2)
                for (size_t i = 0; i < visible.size(); ++i)
                    for (size_t j = i + 1; j < visible.size(); ++j)
                        if (Taken(*visible[i]).Overlaps(Taken(*visible[j]), 0.5f))
                            faults.push_back(Name(*visible[i]) + " and " + Name(*visible[j]) + " overlap");
            if (scroll >= end) break;
        }
        for (size_t i = 0; i < d.Controls().size(); ++i)
            if (d.Controls()[i].visible && !(checked[i] && bottomSeen[i]))
                faults.push_back(Name(d.Controls()[i]) + " never comes wholly into view" + (checked[i] ? " (its bottom edge)" : ""));
        return faults;
    }

    // The frame drawn with OpenGL, the window's part of it kept as a picture.
    void Picture(std::string name, const ImRect& window) {
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        gfx->ClearColour({0, 0, 800, 600}, 0xFF000000u);
        gfx->Flush();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        const std::vector<uint8_t> frame = gfx->ReadFrame();  // top row first
        gfx->Present();
        const int left = std::max(0, static_cast<int>(window.Min.x)), top = std::max(0, static_cast<int>(window.Min.y));
        const int right = std::min(800, static_cast<int>(window.Max.x)), bottom = std::min(600, static_cast<int>(window.Max.y));
        if (right <= left || bottom <= top || frame.size() < 800u * 600u * 4u) return;
        std::vector<uint8_t> part;
        for (int y = top; y < bottom; ++y)
            part.insert(part.end(), frame.begin() + (y * 800 + left) * 4, frame.begin() + (y * 800 + right) * 4);
        WriteBmp24((dir / (name + ".bmp")).string(), part, right - left, bottom - top);
    }

    // Draws the panel as the editor does and gives its faults.
    std::vector<std::string> DrawPanel(plat::Dialog& d, const PixelRect& p) {
        return Sweep(
            d,
            [&] {
                plat::gui::DrawPanelWindow(d, static_cast<float>(p.left), static_cast<float>(p.top), static_cast<float>(p.right - p.left),
                                           static_cast<float>(p.bottom - p.top));
            },
            "##panel");
    }

    // Draws a modal dialog as the editor shows it, in its own window, and gives its faults.
    std::vector<std::string> DrawDialog(plat::Dialog& d) {
        return Sweep(d, [&] { plat::gui::DrawDialogWindow(d, 120, 100); }, "###dialog" + std::to_string(reinterpret_cast<uintptr_t>(&d)));
    }
    // The next modal dialog is drawn and checked (its faults go to `all`), then closed.
    void CheckNextDialog(std::ostringstream& all) {
        plat::ScriptNextDialog([this, &all](plat::Dialog& d) {
            checked.push_back(d.Title());
            for (const std::string& f : DrawDialog(d)) all << d.Title() << ": " << f << "\n";
            d.UserClose();
        });
    }

    // QV in its 800 x 600 window with the eleven plug-ins; the welcome is checked.
    void StartEditor(std::ostringstream& all) {
        app = std::make_unique<EditorApp>(&device, 800, 600);
        const int top = static_cast<int>(plat::gui::kMenuBarHeight) + 28;
        app->Resize(800, 600, top, 578);
        CheckNextDialog(all);
        ASSERT_TRUE(app->Start(QV_PLUGIN_DIR));
        ASSERT_EQ(app->editor().PluginCount(), 11u);
    }

    std::unique_ptr<plat::GfxDevice> gfx;
    std::vector<std::string> checked;  // the titles of the dialogs drawn
    fs::path dir;
    RecordingDevice device;
    std::unique_ptr<EditorApp> app;
};

TEST_F(PanelsFit, EveryPanelOfEveryPlugInFitsAt800x600) {
    std::ostringstream all;
    StartEditor(all);
    if (HasFatalFailure()) return;
    for (size_t i = 0; i < app->editor().PluginCount(); ++i) {
        app->OnCommand(static_cast<int32_t>(8000 + i));
        ASSERT_NE(app->panel, nullptr) << i;
        for (const std::string& f : DrawPanel(*app->panel, app->layout().panel))
            all << app->panel->Title() << ": " << f << "\n";
    }
    // The editor's own dialogs: World Size, Editor Settings, Scale Z, Fog Setting.
    for (int32_t command : {40043, 40044, 40096, 40099}) {
        CheckNextDialog(all);
        app->OnCommand(command);
    }
    // A dialog of a plug-in's panel: the Landscape's Size.
    app->OnCommand(8002);
    CheckNextDialog(all);
    app->panel->UserClick(1032);
    EXPECT_EQ(checked, (std::vector<std::string>{"Welcome to QV", "Change World Size", "Change Editor Settings", "Scale Z",
                                                 "Fog Setting", "New Landscape Size"}));
    EXPECT_EQ(all.str(), "");
}

// A grey bitmap of side x side pixels, 24 bits a pixel or 8 with a grey ramp as its colour table.
void WriteGreyBitmap(const fs::path& path, int32_t side, uint16_t bits = 24) {
    const uint32_t row = (static_cast<uint32_t>(side) * bits / 8 + 3) & ~3u;
    const uint32_t table = bits == 8 ? 1024 : 0;
    std::vector<uint8_t> bmp(54 + table + size_t{row} * static_cast<uint32_t>(side), 0x80);
    bmp[0] = 'B', bmp[1] = 'M';
    plat::StoreU32(&bmp[2], static_cast<uint32_t>(bmp.size()));
    plat::StoreU32(&bmp[6], 0);
    plat::StoreU32(&bmp[10], 54 + table);
    plat::StoreU32(&bmp[14], 40);
    plat::StoreU32(&bmp[18], static_cast<uint32_t>(side));
    plat::StoreU32(&bmp[22], static_cast<uint32_t>(side));
    bmp[26] = 1, bmp[27] = 0, bmp[28] = static_cast<uint8_t>(bits), bmp[29] = 0;
    for (size_t at = 30; at < 54; ++at) bmp[at] = 0;
    for (uint32_t i = 0; i < table / 4; ++i) bmp[54 + 4 * i] = bmp[55 + 4 * i] = bmp[56 + 4 * i] = static_cast<uint8_t>(i), bmp[57 + 4 * i] = 0;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
}

// The dialogs built in code rather than from a plug-in's panel: each reached the way a track maker
// reaches it, drawn and checked as it comes up.
TEST_F(PanelsFit, EveryDialogBuiltInCodeFitsAt800x600) {
    std::ostringstream all;
    StartEditor(all);
    if (HasFatalFailure()) return;
    // Plug-ins in file-name order: 8000 Camera, 8001 Info, 8002 Landscape, 8005 Password, 8007 Shadow,
    // 8010 Texture.
    // The Camera's viewport camera asks which viewport (its button is kept hidden; its command still
    // comes through).
    app->OnCommand(8000);
    app->panel->UserClick(1009);  // "Activate"
    CheckNextDialog(all);
    app->panel->Send(plat::WM_COMMAND, 1003, 0);
    // The Info panel's sun colour opens the colour chooser.
    app->OnCommand(8001);
    CheckNextDialog(all);
    app->panel->UserClick(1010);
    // A displacement map of the right size, its erase confirmed: the maximum height is asked.
    WriteGreyBitmap(dir / "disp.bmp", 721);
    app->OnCommand(8002);
    plat::ScriptNextFiles({(dir / "disp.bmp").string()});
    plat::ScriptNextMessageBox(plat::IDOK);
    CheckNextDialog(all);
    app->panel->UserClick(1002);
    // The Shadow's light map of 512 x 512 in its viewer, the largest picture a viewer shows.
    WriteGreyBitmap(dir / "light.bmp", 512, 8);
    app->OnCommand(8007);
    app->panel->UserClick(1007);  // "Activate"
    plat::ScriptNextFiles({(dir / "light.bmp").string()});
    app->panel->UserClick(1001);
    CheckNextDialog(all);
    app->panel->UserClick(1002);
    // A world locked with a password asks for it when opened.
    app->OnCommand(8005);
    app->panel->UserType(1004, "gate");
    const fs::path locked = dir / "locked.wld";
    ASSERT_EQ(app->editor().world.Save(locked.string()), 0);
    CheckNextDialog(all);
    app->editor().world.Open(locked.string());
    // The texture view's options, from its popup menu.
    PluginView* prototype = app->editor().Plugin(10)->GetView(0);
    ASSERT_NE(prototype, nullptr);
    PluginView* view = prototype->Create(&app->viewports()[0]);
    ASSERT_NE(view, nullptr);
    CheckNextDialog(all);
    view->OnCommand(60005);
    view->Destroy();
    // A viewport's properties, and the file browser of File > Open.
    CheckNextDialog(all);
    app->viewports()[0].ShowProperties();
    plat::ScriptNextMessageBox(plat::IDOK);  // "This operation will delete everything ..."
    CheckNextDialog(all);
    app->OnCommand(40015);
    // The display driver choice.
    std::vector<DisplayDriverInfo> drivers = EnumerateDisplay("gl", {{800, 600, 32}, {1024, 768, 32}}, 32);
    DisplayChoice choice;
    ASSERT_EQ(ChooseDisplay(drivers, 0, &choice), 0u);
    CheckNextDialog(all);
    SelectDriverDialog(drivers, choice);
    EXPECT_EQ(checked, (std::vector<std::string>{"Welcome to QV", "Choose Viewport", "Color", "Maximum height", "Shadow Bitmap Viewer", "ello ello ello",
                                                 "Texture View Options", "Properties of Graphic Window", "Load A World to Edit",
                                                 "Select New Direct3D Driver"}));
    EXPECT_EQ(all.str(), "");
}

}  // namespace
}  // namespace qv
