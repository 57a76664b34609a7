// Every plug-in panel and the editor's dialogs drawn at 800 x 600 through the dialog layer's ImGui front
// end with the editor's font: each control's text fits its control, no two controls overlap, and each
// control lies in the panel's width and within its reach (the panel scrolls when it is taller than the
// window). The pictures of the panels are kept under the build folder.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/app/EditorApp.h"
#include "editor/render/DisplaySetup.h"
#include "editor/render/Framework.h"
#include "editor/render/FontAtlas.h"
#include "editor/render/RenderDevice.h"
#include "editor/viewport/EditorViewport.h"
#include "platform/bytes/ByteIO.h"
#include "platform/dialogs/ImGuiDialogs.h"
#include "platform/dialogs/Modal.h"
#include "platform/sys/Env.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using plat::ControlKind;

struct Box {
    float left, top, right, bottom;
    bool Overlaps(const Box& o, float slack) const {
        return left + slack < o.right && o.left + slack < right && top + slack < o.bottom && o.top + slack < bottom;
    }
};

// What a control takes on screen: its template box for the framed controls, what was drawn for the
// texts (labels, check boxes and radio buttons end with their text), the caption line of a group.
Box Taken(const plat::Control& c, ImVec2 origin) {
    const plat::ControlTemplate& t = c.tmpl;
    Box templ{origin.x + static_cast<float>(t.x), origin.y + static_cast<float>(t.y),
              origin.x + static_cast<float>(t.x + std::max(t.width, 8)), origin.y + static_cast<float>(t.y + std::max(t.height, 8))};
    switch (t.kind) {
        case ControlKind::Static:
        case ControlKind::CheckBox:
        case ControlKind::Radio:
        case ControlKind::GroupBox: return {c.drawn[0], c.drawn[1], c.drawn[2], c.drawn[3]};
        case ControlKind::ComboBox: templ.bottom = std::min(templ.bottom, templ.top + ImGui::GetFrameHeight()); return templ;
        default: return templ;
    }
}

// The faults of one dialog as drawn; empty when it fits. visible: the height the window shows of it.
std::vector<std::string> Faults(const plat::Dialog& d, ImVec2 origin, float windowRight, float visibleBottom, bool scrolls,
                                bool scrollsAcross = false) {
    std::vector<std::string> faults;
    auto name = [](const plat::Control& c) {
        return "\"" + plat::ShownText(c.tmpl.text) + "\" (" + std::to_string(c.tmpl.id) + ")";
    };
    const ImGuiStyle& style = ImGui::GetStyle();
    std::vector<const plat::Control*> shown;
    for (const plat::Control& c : const_cast<plat::Dialog&>(d).Controls())
        if (c.visible) shown.push_back(&c);
    for (const plat::Control* c : shown) {
        const plat::ControlTemplate& t = c->tmpl;
        const float textWidth = ImGui::CalcTextSize(plat::ShownText(t.text).c_str()).x;
        const float width = static_cast<float>(t.width);
        const float lines = static_cast<float>(std::max(1, (t.height + 2) / static_cast<int>(ImGui::GetTextLineHeight())));
        bool fits = true;
        switch (t.kind) {
            case ControlKind::Button: fits = textWidth + 2 * style.FramePadding.x <= width + 0.5f; break;
            case ControlKind::GroupBox: fits = textWidth <= width; break;
            case ControlKind::CheckBox:
            case ControlKind::Radio: fits = c->drawn[2] - c->drawn[0] <= width + 0.5f; break;
            case ControlKind::Static: fits = c->drawn[3] - c->drawn[1] <= lines * ImGui::GetTextLineHeight() + 0.5f; break;
            default: break;
        }
        if (!fits) faults.push_back(name(*c) + " does not fit its width " + std::to_string(t.width));
        const Box b = Taken(*c, origin);
        if (b.right > windowRight + 0.5f && !scrollsAcross) faults.push_back(name(*c) + " reaches past the panel's right edge");
        if (b.bottom > visibleBottom && !scrolls) faults.push_back(name(*c) + " lies below the window and cannot be reached");
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            // A group's frame holds controls; only its caption must be clear of them.
            if (Taken(*shown[i], origin).Overlaps(Taken(*shown[j], origin), 0.5f))
                faults.push_back(name(*shown[i]) + " and " + name(*shown[j]) + " overlap");
        }
    return faults;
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
        // As QV's OpenGL renderer: large draw lists (a viewer's picture) are drawn in several parts.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    }
    void TearDown() override {
        app.reset();
        ImGui::DestroyContext();
        unsetenv("GRAVELON_REGISTRY");
        plat::ReloadEnv();
    }

    // Draws the panel as the editor does (two frames, so that ImGui knows its content's size) and
    // gives its faults.
    std::vector<std::string> DrawPanel(plat::Dialog& d, const PixelRect& p) {
        ImVec2 origin;
        float right = 0, visibleBottom = 0;
        bool scrolls = false;
        for (int frame = 0; frame < 2; ++frame) {
            ImGui::NewFrame();
            plat::gui::DrawPanelWindow(d, static_cast<float>(p.left), static_cast<float>(p.top),
                                       static_cast<float>(p.right - p.left), static_cast<float>(p.bottom - p.top));
            ImGui::Begin("##panel");  // the same window again, to read its geometry
            origin = ImVec2(ImGui::GetWindowPos().x + ImGui::GetCursorStartPos().x,
                            ImGui::GetWindowPos().y + ImGui::GetCursorStartPos().y);
            right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            visibleBottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
            scrolls = ImGui::GetScrollMaxY() > 0;
            ImGui::End();
            ImGui::Render();
        }
        return Faults(d, origin, right, visibleBottom, scrolls);
    }

    // Draws a modal dialog as the editor shows it, in its own window, and gives its faults.
    std::vector<std::string> DrawDialog(plat::Dialog& d) {
        ImVec2 origin;
        float right = 0, visibleBottom = 0;
        bool scrolls = false, scrollsAcross = false;
        for (int frame = 0; frame < 2; ++frame) {
            ImGui::NewFrame();
            plat::gui::DrawDialogWindow(d, 120, 100);
            ImGui::Begin(("###dialog" + std::to_string(reinterpret_cast<uintptr_t>(&d))).c_str());
            origin = ImVec2(ImGui::GetWindowPos().x + ImGui::GetCursorStartPos().x,
                            ImGui::GetWindowPos().y + ImGui::GetCursorStartPos().y);
            // What the display shows of the window: a window reaching past the screen hides the rest.
            const ImVec2 display = ImGui::GetIO().DisplaySize;
            right = std::min(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x, display.x);
            visibleBottom = std::min(ImGui::GetWindowPos().y + ImGui::GetWindowHeight(), display.y);
            scrolls = ImGui::GetScrollMaxY() > 0;
            scrollsAcross = ImGui::GetScrollMaxX() > 0;
            ImGui::End();
            ImGui::Render();
        }
        return Faults(d, origin, right, visibleBottom, scrolls, scrollsAcross);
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
