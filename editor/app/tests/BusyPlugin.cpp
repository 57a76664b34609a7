// Test plug-in: slow where a plug-in may be slow. Chosen (its toolbar command), it notes "busy" in the
// event log and then works without end, never letting the editor back to its frames; reading its (empty)
// chunk of a world (noted as "reading a slow chunk") and being taken down (Detach) take three seconds
// each. An editor ending on a signal is ended by its watchdog in the first case and must not begin the
// others. Once a height scale has been broadcast (the editor's "Scale Z"), writing its chunk (noted as
// "writing a slow chunk") takes three seconds too: a signal then comes while a save is under way.
#include <chrono>
#include <thread>

#include "editor/plugin/PluginApi.h"
#include "platform/sys/EventLog.h"

namespace {

class BusyPlugin final : public qv::EditorPlugin {
public:
    BusyPlugin() : EditorPlugin(qv::FourCC("BUSY"), "BusyTest::Main", qv::kKindWorld) {}
    int32_t Attach() override { return host->bus->Register(&mainPort); }
    int32_t Detach() override {
        host->bus->Unregister(&mainPort);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return 0;
    }
    const char* GetName() override { return "Busy test"; }
    const char* GetDescription() override { return "never returns when chosen"; }
    const char* GetAuthor() override { return "tests"; }
    int32_t LoadChunk(qv::FileStream*, uint32_t) override {
        plat::LogEvent("reading a slow chunk");
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return 0;
    }
    int32_t HasChunk() override { return 1; }
    int32_t SaveChunk(qv::FileStream*, uint32_t* size) override {
        if (slowWriting_) {
            plat::LogEvent("writing a slow chunk");
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        *size = 0;
        return 0;
    }
    int32_t OnMainPortMessage(qv::Port*, uint32_t code, qv::MsgArg, qv::MsgArg) override {
        if (code == qv::kMsgHeightScaleChanged) slowWriting_ = true;
        return 0;
    }
    const char* GetState() override { return ""; }
    int32_t ResetWorld() override { return 0; }
    int32_t Activate() override {
        plat::LogEvent("busy");
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int32_t Deactivate() override { return 0; }
    qv::QvBitmap GetToolbarBitmap(int32_t) override { return nullptr; }
    int32_t DrawViewport(qv::Viewport*) override { return 0; }
    qv::QvMenu GetViewportMenu(qv::Viewport*) override { return nullptr; }
    int32_t OnCommand(int32_t) override { return 0; }
    int32_t GetViewCount() override { return 0; }
    qv::PluginView* GetView(int32_t) override { return nullptr; }
    int32_t GetPortCount() override { return 0; }
    qv::Port* GetPort(int32_t) override { return nullptr; }

private:
    bool slowWriting_ = false;
};

BusyPlugin g_plugin;

}  // namespace

extern "C" __attribute__((visibility("default"))) qv::EditorPlugin* PluginDescription() { return &g_plugin; }
