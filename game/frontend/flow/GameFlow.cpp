// The game flow's outer loop: front end, measurement, then menus and races in turn.
#include "game/frontend/flow/GameFlow.h"

#include <cstdio>
#include <string>

#include "game/app/loop/FrameLoop.h"
#include "game/core/camera/Camera.h"
#include "game/core/cdaudio/CdAudio.h"
#include "game/core/loadstop/LoadStop.h"
#include "game/frontend/flow/FlowMovies.h"
#include "game/frontend/flow/Measurement.h"
#include "game/frontend/menu/Menu.h"
#include "game/frontend/pages/Pages.h"
#include "game/frontend/profile/Profile.h"
#include "game/frontend/race/Race.h"
#include "game/world/session/RaceSession.h"
#include "game/frontend/worlds/WorldList.h"
#include "game/net/NetGame.h"
#include "game/world/file/WorldFile.h"
#include "game/world/racer/Racer.h"
#include "game/world/racermodels/RacerModels.h"
#include "platform/sys/EventLog.h"

namespace kes {
namespace {

constexpr uint32_t kQuitGame = 1;
constexpr uint32_t kStartRace = 2;

GameFlowServices RealServices() {
    GameFlowServices s;
    s.menuLoop = MenuLoop;
    s.raceStart = RaceStart;
    s.runLoop = RunLoop;
    s.raceEnd = RaceEnd;
    return s;
}

GameFlowServices g_services = RealServices();

// The world named on the command line as an entry of the world list: its index, or -1 (with a line
// saying why) when the file is not a world that can be read.
int32_t AddCommandLineWorld(const char* worldFile, RenderInterface* render) {
    std::string why;
    const WorldRecord* entry = WorldInfoForFile(worldFile, render, &why);
    if (!entry) {
        std::fprintf(stderr, "Kestrun: %s is not a world that can be raced: %s; the menus open instead\n", worldFile,
                     why.c_str());
        return -1;
    }
    GameFlowState& flow = Flow();
    flow.worldFamily = entry->kind + 1;
    flow.chosenWorld = entry->identifier;
    flow.chosenWorldKind = entry->kind;
    return static_cast<int32_t>(entry - WorldAt(0));
}

// The racers' assets and models for every race of this run: the per-race models and camera keys,
// the rider and the bikes; without them racers are simulated but not drawn. A request to end leaves the
// rest off between them.
void LoadRacerAssetsAndModels(RenderInterface* render) {
    plat::LogEvent("loading racers");
    LoadRacerAssets(render);
    if (!ProgramEndRequested()) LoadRacerModels(render);
}

void FreeRacerAssetsAndModels() {
    FreeRacerModels();
    FreeRacerAssets();
}

}  // namespace

void InstallAllPages() {
    InstallMainPages();
    InstallProfilePages();
    InstallChampionshipPage();
    InstallOptionsPages();
    InstallControlsPage();
    InstallBikeSetupPage();
    InstallResultsPages();
    InstallLobbyPages();
}

GameFlowServices& FlowServices() { return g_services; }

int RunMenuTurn(RenderInterface* render, bool saveProfile) {
    const int32_t menuWorld = WorldLoad(kSelectWorldName, render, nullptr);
    // The world's load may have been left off by a request to end: then no menu comes.
    int result = kQuitGame;
    if (!ProgramEndRequested()) {
        CdPlayTrack(1, 1);
        result = g_services.menuLoop();
        CdStop();
    }
    if (saveProfile && FrontEnd().profile) FrontEnd().profile->Save(FrontEnd().profile->GetName());
    if (menuWorld == kWorldOk || menuWorld == kWorldLoadStopped) WorldUnload();
    return result;
}

void ResetFlowServices() { g_services = RealServices(); }

int GameFlow(const char* worldFile, const GameFlowSetup& setup) {
    GameFlowState& flow = Flow();
    RenderInterface* render = setup.render;
    flow.inRace = 0;
    // A request to end during start-up (a signal, the window closed during a movie) skips what is left
    // of it: no further loading, measuring, menu world or closing movie. The loads look for it between
    // their items too (a world between its chunks), so that an end asked in the middle of one comes soon.
    SetLoadStop(ProgramEndRequested);
    FrontEndLoad(render, setup.paths);
    if (ProgramEndRequested()) {
        FrontEndFree();
        return kQuitGame;
    }
    LoadRacerAssetsAndModels(render);
    int32_t commandLineWorld = -1;
    if (!ProgramEndRequested()) {
        CheckWindowFocus();
        InstallAllPages();
        if (worldFile) commandLineWorld = AddCommandLineWorld(worldFile, render);
    }
    if (!ProgramEndRequested()) MeasureMachine(render);
    if (ProgramEndRequested()) {
        FreeRacerAssetsAndModels();
        FrontEndFree();
        return kQuitGame;
    }
    if (commandLineWorld < 0) {
        SetMenuPage(0);
        flow.returnPage = -1;
    }
    NetClearStartFlag();
    for (;;) {
        if (FrontEnd().camera) SetActiveCamera(FrontEnd().camera);
        int result;
        if (ProgramEndRequested()) {
            result = kQuitGame;
        } else if (commandLineWorld < 0) {
            result = RunMenuTurn(render, setup.profilesFolderPresent);
        } else {
            result = kStartRace;
        }
        LeaveMenuPage();
        if (result == kQuitGame) {
            CdStop();
            if (!ProgramEndRequested()) PlayFlowMovie(kOutroMovie);
            FreeRacerAssetsAndModels();
            FrontEndFree();
            return kQuitGame;
        }
        flow.inRace = 0;
        if (result == kStartRace) result = RunRaceBranch(render, commandLineWorld);
        ClearQuitRequest();
        if (result != 3) {
            FreeRacerAssetsAndModels();
            FrontEndFree();
            return result;
        }
        commandLineWorld = -1;
    }
}

}  // namespace kes
