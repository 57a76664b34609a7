/*
 * Fills the flow's setup from the startup state, the shared render interface and the startup
 * folders, then runs the whole game flow on the given world file or null.
 */
#include "game/frontend/flow/KestrunFlow.h"

#include "game/app/startup/Startup.h"
#include "game/core/render/RenderInterface.h"
#include "game/frontend/flow/GameFlow.h"

namespace kes {

int KestrunGameFlow(const char* worldFile) {
    constexpr size_t kTracksFolder = 0;
    constexpr size_t kProfilesFolder = 2;
    const StartupState& s = Startup();
    GameFlowSetup setup;
    setup.render = &TheRenderInterface();
    setup.paths = FrontEndPaths{s.dataFolder, s.trackPackPath, s.folders[kTracksFolder]};
    setup.profilesFolderPresent = s.folderPresent[kProfilesFolder];
    // GameFlow's exit code is passed on unchanged.
    return GameFlow(worldFile, setup);
}

}  // namespace kes
