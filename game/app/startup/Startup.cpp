// The game program's start-up order, failure paths and shutdown.
#include "game/app/startup/Startup.h"

#include <SDL.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/core/audio/AudioSystem.h"
#include "game/core/camera/Camera.h"
#include "game/core/cdaudio/CdAudio.h"
#include "game/core/cdaudio/MusicPlayer.h"
#include "game/core/config/Config.h"
#include "game/core/datapack/DataPack.h"
#include "game/core/display/Display.h"
#include "game/app/loop/FrameLoop.h"
#include "game/app/movie/MoviePlayer.h"
#include "game/core/input/Input.h"
#include "game/core/input/InputScript.h"
#include "game/core/maths/FastMath.h"
#include "game/core/objects/Objects.h"
#include "game/core/text/TextTable.h"
#include "game/net/NetGame.h"
#include "game/world/sounds/SoundEffects.h"
#include "platform/audio/AudioOutput.h"
#include "platform/dialogs/Modal.h"
#include "platform/fs/FolderMove.h"
#include "platform/fs/Paths.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CrtRand.h"
#include "platform/sys/Env.h"
#include "platform/sys/LostDisplay.h"
#include "platform/sys/MessageBox.h"
#include "platform/sys/Termination.h"
#include "platform/sys/Winprintf.h"

namespace kes {
namespace {

// Automated runs put the network game on an address and ports of their own, so that two copies of
// the game can meet on one machine without the default ports.
void ApplyNetEnvironment() {
    const plat::EnvSettings& env = plat::Env();
    if (env.netListen) {
        plat::SessionOptions options;
        options.bindAddress = env.netListen->address;
        options.gamePort = env.netListen->port;
        options.discoveryPort = static_cast<uint16_t>(env.netListen->port + 1);
        NetSetSessionOptions(options);
    }
    if (env.netSearch) NetSetSearchTargets({{env.netSearch->address, env.netSearch->port}});
}

constexpr const char* kFolderNames[kUserFolderCount] = {"Tracks\\", "Replay\\", "Profiles\\", "Skins\\",
                                                        "Skins\\Rider\\", "Skins\\Bike\\", "Grabs\\"};
constexpr size_t kGrabsFolder = 6;
// What the player makes (replays, profiles, grabs) is kept in the user data folder; the tracks folder
// (loose worlds beside the shipped pack) and the skins folders stay with the program.
constexpr bool kPlayerFolder[kUserFolderCount] = {false, true, true, false, false, false, true};
constexpr size_t kReplayFolder = 1;

StartupState g_startup;
GameFlowFn g_gameFlow = EmptySceneFlow;
WorldPickerFn g_worldPicker = ChooseWorldFile;
std::vector<std::string> g_log;

void ListenerFollowsCamera(const Matrix4* camera) {
    if (AudioSystem* audio = TheAudioSystem()) audio->SetListenerMatrix(camera);
}

void UpdateSound(uint32_t elapsedMs) {
    if (AudioSystem* audio = TheAudioSystem()) {
        audio->Update();
        // Mixed in step with the frames, the frame's time of music is what the frame asked for: the
        // music worker catches up with the requests first (it would otherwise start a track or fill
        // its queue as late as the machine lets it, silent or not yet begun for the frames between).
        if (audio->Output() && audio->Output()->IsCapturing()) MusicSettle();
        audio->Advance(elapsedMs);
    }
}

void DestroySoundManager() {
    SetFrameSoundHooks(FrameSoundHooks{});
    delete TheAudioSystem();
    SetTheAudioSystem(nullptr);
}

void Log(const char* step) {
    g_log.push_back(step);
}

std::string OnDisk(const std::string& name) {
    return plat::ResolvePath(name);
}

// The demos that come with the game ("1.dem" to "6.dem") and the rider script they were recorded
// with: part of the program's content, they stay in its replay folder.
bool ShippedReplayFile(std::string_view name) {
    if (plat::MatchesPattern(name, "demo_rider.txt")) return true;
    if (!plat::MatchesPattern(name, "*.dem") || name.size() == 4) return false;
    return std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

bool SameFolder(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The folder the player's files are kept in, made when missing; the game folder (where older builds
// kept them) when it cannot be made, so that saving still works.
std::string ChooseDataFolder(const std::string& gameFolder) {
    std::string folder = plat::DefaultUserDataFolder();
    if (!plat::CreateFolder(folder)) {
        std::fprintf(stderr, "Kestrun: the folder %s cannot be made; profiles, replays and grabs are kept in %s\n",
                     folder.c_str(), gameFolder.c_str());
        return gameFolder;
    }
    folder = OnDisk(folder);
    if (folder.back() != '/') folder += '/';
    return folder;
}

// An older build kept the player's files in the program's own folders: the first start after it moves
// them to the user data folder. A file whose name is taken there by other bytes stays where it is (and
// is named on standard error), so nothing is lost or replaced.
void MoveOlderPlayerFiles(const std::string& gameFolder, const std::string& dataFolder) {
    if (SameFolder(gameFolder, dataFolder)) return;
    for (size_t i = 0; i < kUserFolderCount; ++i) {
        if (!kPlayerFolder[i]) continue;
        const std::string old = OnDisk(gameFolder + kFolderNames[i]);
        if (!plat::IsFolder(old)) continue;
        const std::string now = OnDisk(dataFolder + kFolderNames[i]);
        const plat::FolderMoveReport report =
            plat::MoveFolderFiles(old, now, i == kReplayFolder ? ShippedReplayFile : std::function<bool(std::string_view)>());
        if (!report.moved.empty())
            std::fprintf(stderr, "Kestrun: moved %zu file(s) from %s to %s\n", report.moved.size(), old.c_str(), now.c_str());
        for (const std::string& kept : report.kept) std::fprintf(stderr, "Kestrun: left %s in %s\n", kept.c_str(), old.c_str());
    }
}

// The input script of an automated run, read to see that it can be: one that cannot would leave the
// run waiting for input that never comes. It is loaded for good with the input (CreateMainWindow).
bool InputScriptUsable() {
    const std::optional<std::string>& script = plat::Env().inputScript;
    if (!script) return true;
    if (!LoadInputScript(*script)) return false;
    UnloadInputScript();
    return true;
}

bool CanOpen(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

StartupState& Startup() {
    return g_startup;
}

const std::vector<std::string>& StartupLog() {
    return g_log;
}

GameFlowFn SetGameFlow(GameFlowFn flow) {
    GameFlowFn old = g_gameFlow;
    g_gameFlow = flow ? flow : EmptySceneFlow;
    return old;
}

WorldPickerFn SetWorldPicker(WorldPickerFn picker) {
    WorldPickerFn old = g_worldPicker;
    g_worldPicker = picker;
    return old;
}


bool ChooseWorldFile(const std::string& gameFolder, std::string* chosen) {
    plat::FileRequest request;
    request.title = g_startup.title.empty() ? kGameTitle : g_startup.title;
    request.filters = {{"Worlds (*.wld)", "*.WLD"}, {"All Files (*.*)", "*.*"}};
    request.folder = gameFolder;
    request.mustExist = true;
    const std::vector<std::string> files = plat::OpenFileChooser(request);
    if (files.empty()) return false;
    *chosen = files.front();
    return true;
}

int InitApplication(const std::vector<std::string>& tokens) {
    g_startup = StartupState{};
    g_log.clear();
    Log("InitApplication");
    g_startup.commandLine = ParseCommandTokens(tokens);
    // A world named by a relative path is the one the player sees from the folder the game was started
    // in; the current folder is about to become the game's own.
    std::string& world = g_startup.commandLine.worldFile;
    if (!world.empty()) world = plat::ResolvePathFrom(plat::StartFolder(), world);
    DestroySoundManager();
    SetTheAudioSystem(new AudioSystem);
    // The game folder is the program's own; the process's working directory is never changed, the
    // file layer keeps the current folder instead.
    g_startup.gameFolder = plat::GameFolder();
    if (g_startup.gameFolder.empty() || g_startup.gameFolder.back() != '/') g_startup.gameFolder += '/';
    plat::SetCurrentFolder(g_startup.gameFolder);
    g_startup.mediaRoot = g_startup.gameFolder;
    g_startup.dataPackPath = OnDisk(g_startup.gameFolder + "Kestrun.dat");
    g_startup.trackPackPath = OnDisk(g_startup.gameFolder + "Tracks.dat");
    g_startup.dataFolder = ChooseDataFolder(g_startup.gameFolder);
    plat::SetUserDataFolder(g_startup.dataFolder);
    MoveOlderPlayerFiles(g_startup.gameFolder, g_startup.dataFolder);
    const CommandLine& c = g_startup.commandLine;
    for (size_t i = 0; i < kUserFolderCount; ++i) {
        std::string name = kFolderNames[i];
        if (i == 0 && !c.trackFolder.empty()) name = c.trackFolder;
        // A track folder given as an absolute path stays as given.
        const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
        const std::string full = absolute ? name : (kPlayerFolder[i] ? g_startup.dataFolder : g_startup.gameFolder) + name;
        g_startup.folderPresent[i] = plat::EnterOrCreateFolder(full);
        g_startup.folders[i] = OnDisk(full);
    }
    plat::SetCurrentFolder(g_startup.gameFolder);
    g_startup.title = kGameTitle;
    // Music comes from the track files in the game's "Music" folder.
    SetMusicFolder(OnDisk(g_startup.gameFolder + "Music\\"));
    InstallMusicPlayer();
    ClearProgramQuit();
    // Cancel in a diagnostic box leaves the game in order, as closing the window does.
    plat::SetQuitHandler([] { RequestProgramQuit(); });
    return 0;
}

int InitSubsystems() {
    Log("InitSubsystems");
    if (LoadTextTable(static_cast<int>(g_Config.language)) == kTextTableDamaged) {
        // Without its texts the game cannot show a single page: the player is told, as for a damaged pack.
        Log("TextsDamaged");
        plat::MessageBox(kDataPackMessage, g_startup.title, plat::MB_OK);
        return 1;
    }
    const float box[6] = {-4100.0f, -4100.0f, -2000.0f, 8100.0f, 8100.0f, 7000.0f};
    if (InitObjects(0, 1, 1, 1, box) != 0) return 1;
    CdOpen();
    CdStop();
    g_startup.subsystemsUp = true;
    return 0;
}

int ShutdownSubsystems() {
    Log("ShutdownSubsystems");
    if (!g_startup.subsystemsUp) return 0;
    CdClose();
    FreeTextTable();
    FreeObjects();
    g_startup.subsystemsUp = false;
    return 0;
}

int CreateMainWindow() {
    Log("CreateMainWindow");
    g_startup.imageHeapUp = true;
    InputInit(nullptr, nullptr);
    g_startup.inputUp = true;
    if (plat::Env().inputScript && !LoadInputScript(*plat::Env().inputScript)) {
        Log("InputScriptUnreadable");
        return 2;
    }
    if (!CanOpen(g_startup.trackPackPath)) {
        Log("TrackPackMissing");
        return 1;
    }
    uint32_t flags = g_startup.commandLine.windowed ? 0u : kDeviceFullScreen;
    if (plat::Env().headless) flags |= kDeviceHidden;
    if (plat::Env().frameMs) flags |= kDeviceNoVsync;
    if (DisplayInit(flags) != 0) {
        Log("DisplayFailed");
        return -1;
    }
    g_startup.displayUp = true;
    // The display starts at 640 x 480; the mode the display page saved follows at once.
    PutSavedDisplayModeInForce();
    // The machine must not suspend or blank the screen under a running game.
    SDL_DisableScreenSaver();
    InitTrigTables();
    // A missing or damaged movie pack leaves none open: every movie then counts as ended.
    if (!g_startup.moviePackPath.empty() && OpenMoviePack(g_startup.moviePackPath.c_str()) == 0) Log("MoviePackOpened");
    if (InitSubsystems() != 0) return -1;
    ApplyNetEnvironment();
    CheckWindowFocus();
    // A fixed seed makes an automated run repeat itself exactly (GRAVELON_SEED).
    const uint32_t seed = plat::Env().seed ? static_cast<uint32_t>(*plat::Env().seed) : plat::WallClockSeconds();
    plat::CrtSrand(seed);
    plat::SimSrand(seed);
    return 0;
}

int OpenSoundManager() {
    AudioSystem* audio = TheAudioSystem();
    if (!audio) return -1;
    const int32_t result = audio->Open(&g_startup.soundDevice, g_Config.hardware3DSound, kPrimaryFormat22k16Stereo);
    if (result != 0) {
        // No device: the game runs silent.
        Log("SoundSilent");
        DestroySoundManager();
        return result;
    }
    Log("SoundOpened");
    SetFrameSoundHooks(FrameSoundHooks{ListenerFollowsCamera, UpdateSound});
    // The world's solids, fences and pickups sound through the effect bank from now on.
    InstallWorldSoundHooks();
    return 0;
}

int ShutdownGame() {
    Log("ShutdownGame");
    CdStop();
    NetShutdown();
    // The sound a run mixes into a file (GRAVELON_MIX_FILE) is finished: nothing is written from here on.
    // A signal to end, come already or coming now, then ends the game at once, and the system takes back
    // what taking it down piece by piece would make whoever sent the signal wait for.
    if (plat::AudioOutput* output = plat::CurrentAudioOutput()) output->FinishCapture();
    plat::EndAtOnceOnSignal nothingLeftToWrite([] { plat::EndAfterSignal(); });
    if (g_startup.displayUp) DeviceShutdown();
    ShutdownSubsystems();
    CloseMoviePack();
    DestroySoundManager();
    if (g_startup.displayUp) DisplayShutdown();
    g_startup.displayUp = false;
    if (g_startup.inputUp) {
        UnloadInputScript();
        InputShutdown();
    }
    g_startup.inputUp = false;
    g_startup.imageHeapUp = false;
    plat::SetQuitHandler(nullptr);
    return 0;
}

int GameMain(const std::vector<std::string>& tokens) {
    // The auto-run policy of the original, page pinning and the process priority have no equivalent
    // here and are left out.
    InitApplication(tokens);
    int exitCode = 0;
    bool saveAtEnd = false;
    if (!InputScriptUsable()) {
        // Its line is on standard error; the run ends before anything is shown.
        Log("InputScriptUnreadable");
        exitCode = 2;
    } else if (!MakeLoadCache(g_startup.dataPackPath.c_str())) {
        Log("DataPackMissing");
        plat::MessageBox(kDataPackMessage, g_startup.title, plat::MB_OK);
        exitCode = 1;
    } else if (const int setup = LoadConfigAndShowSetup(g_startup.title.c_str(), &g_startup.displayDriver,
                                                        &g_startup.device3D, &g_startup.soundDevice,
                                                        g_startup.commandLine.noConfig ? 0 : 1);
               setup <= 0) {
        if (setup < 0) {
            // No video card or no display: the player was told, and the game did not run.
            Log("CannotRun");
            exitCode = 1;
        } else if (!ConfigStoreError().empty()) {
            // The settings cannot be kept anywhere: a failure the player must see, not a quiet end.
            Log("SettingsUnavailable");
            plat::MessageBox(std::string(kSettingsMessage) + ConfigStoreError(), g_startup.title,
                             plat::MB_OK | plat::MB_ICONEXCLAMATION);
            exitCode = 1;
        } else {
            Log("SetupCancelled");
        }
        FreeLoadCache();
    } else {
        Log("SettingsLoaded");
        // From here on the settings are the player's (and, once made, the machine's measurement): a
        // display gone keeps them as the game's end would, as nothing of that needs the display.
        plat::KeepOnLostDisplay(KeepSettings);
        g_startup.moviePackPath = OnDisk(g_startup.mediaRoot + "Kestrun\\Movies.dat");
        if (!CanOpen(g_startup.trackPackPath))
            g_startup.trackPackPath = OnDisk(g_startup.mediaRoot + "Kestrun\\Tracks.dat");
        plat::SetCurrentFolder(g_startup.gameFolder);
        g_startup.chosenWorld.clear();
        bool runGame = true;
        if (g_startup.commandLine.noMenu) {
            std::string chosen;
            if (g_worldPicker && g_worldPicker(g_startup.gameFolder, &chosen)) g_startup.chosenWorld = chosen;
            else runGame = false;
        }
        saveAtEnd = true;
        if (runGame) {
            plat::SetCurrentFolder(g_startup.gameFolder);
            const int window = CreateMainWindow();
            if (window != 0) {
                // The track pack or the display is missing: straight to the exit path.
                saveAtEnd = false;
                exitCode = 1;
                if (window == 2) exitCode = 2;
                if (window == 1) plat::MessageBox(kDataPackMessage, g_startup.title, plat::MB_OK);
                FreeLoadCache();
            } else {
                OpenSoundManager();
                SetGrabsFolder(g_startup.folderPresent[kGrabsFolder] ? g_startup.folders[kGrabsFolder] : "");
                plat::SetCurrentFolder(g_startup.gameFolder);
                const std::string& world = !g_startup.commandLine.worldFile.empty() ? g_startup.commandLine.worldFile
                                                                                    : g_startup.chosenWorld;
                Log("GameFlow");
                g_gameFlow(world.empty() ? nullptr : world.c_str());
            }
        }
        if (saveAtEnd) {
            FreeLoadCache();
            Log("SaveConfig");
            SaveConfig();
        }
    }
    ShutdownGame();
    return exitCode;
}

int EmptySceneFlow(const char*) {
    SceneCamera* camera = nullptr;
    CreateCamera(&camera, "Main Camera", nullptr);
    // The pause and screen-grab keys, as the front end binds them by default (C and F12).
    const InputBinding pause{kBindWord | kBindOnDown, PauseRequestFlag(), 46, nullptr};
    const InputBinding grab{kBindWord | kBindOnDown, GrabRequestFlag(), 88, nullptr};
    InputAddBinding(&pause);
    InputAddBinding(&grab);
    RunLoop();
    InputRemoveBinding(&grab);
    InputRemoveBinding(&pause);
    DestroyCamera(camera);
    return 0;
}

}  // namespace kes
