#include "tools/racelab/RaceRun.h"

#include "tools/racelab/RaceSound.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/core/camera/Camera.h"
#include "game/core/datapack/DataPack.h"
#include "game/core/display/DeviceList.h"
#include "game/core/display/Display.h"
#include "game/core/input/Input.h"
#include "game/core/input/InputScript.h"
#include "game/core/maths/FastMath.h"
#include "game/core/texture/TextureContainer.h"
#include "game/frontend/hud/HudRacers.h"
#include "game/frontend/replay/Replay.h"
#include "game/frontend/replay/ReplayFormat.h"
#include "game/world/aitrack/AiTrack.h"
#include "game/world/chunk/TableRender.h"
#include "game/world/chunk/WorldSounds.h"
#include "game/world/file/WorldFile.h"
#include "game/world/info/WorldTextures.h"
#include "game/world/ground/LandscapeGround.h"
#include "game/world/physics/BikeContacts.h"
#include "game/world/racecam/RaceCamera.h"
#include "game/world/racer/BikeState.h"
#include "game/world/racer/ControlMapping.h"
#include "game/world/racer/Racer.h"
#include "game/world/racermodels/RacerModels.h"
#include "game/world/models/BikeModels.h"
#include "game/world/models/RiderModel.h"
#include "game/world/racereffects/RacerEffects.h"
#include "game/world/rider/RiderBody.h"
#include "platform/bytes/ByteIO.h"
#include "platform/fs/FileProblem.h"
#include "platform/fs/FileReplace.h"
#include "platform/sys/CrtRand.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/sys/Fpu.h"

namespace tools {

namespace {

// The laps of one racer; its sounds are the racer effects' (with sound).
class LapSink : public kes::BikeEventSink {
public:
    LapSink(RacerOutcome* outcome, const uint32_t* clock) : outcome_(outcome), clock_(clock) {}
    void OnLandSound(bool) override {}
    void OnCrashSound(int) override {}
    // Racers start just past the start line: every crossing completes a lap. The racer counts it
    // too, as the game's race does, for its place.
    void OnLap() override {
        outcome_->lapTimes.push_back(*clock_ - lapStart_);
        lapStart_ = *clock_;
        ++outcome_->laps;
        if (racer_) ++racer_->laps;
    }
    void SetRacer(kes::RacerRecord* racer) { racer_ = racer; }

private:
    RacerOutcome* outcome_;
    const uint32_t* clock_;
    kes::RacerRecord* racer_ = nullptr;
    uint32_t lapStart_ = 0;
};

// Every racer's place as the HUD shows it, racer 0 first: "t=SECONDS places=P0,P1,...".
void PrintPlaces(std::FILE* out, uint32_t clockMs, const std::vector<kes::RacerRecord*>& racers) {
    std::fprintf(out, "t=%u.%02u places=", clockMs / 1000, clockMs % 1000 / 10);
    for (size_t i = 0; i < racers.size(); ++i)
        std::fprintf(out, "%s%u", i ? "," : "", kes::RacerPlace(racers.data(), static_cast<uint32_t>(racers.size()), *racers[i]));
    std::fputc('\n', out);
}

uint64_t HashRacers(const std::vector<kes::RacerRecord*>& racers) {
    uint64_t h = 1469598103934665603ull;
    uint8_t state[kes::kNetBikeStateSize];
    for (const kes::RacerRecord* r : racers) {
        kes::NetPackBikeState(*r->bike, r->crashed[0] ? r->riderBody : nullptr, state);
        for (uint8_t b : state) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// Why a world file named on the command line did not load, after the loader's result code: the file
// itself, its header, or (the header being sound) a chunk the loader refused.
std::string WhyWorldFileDidNotLoad(const std::string& path, int32_t loadResult) {
    const std::string why = plat::WhyNotAReadableFile(path, "a world file");
    if (!why.empty()) return why;
    uint8_t head[8] = {};
    long size = -1;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        const size_t got = std::fread(head, 1, sizeof head, f);
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        std::fclose(f);
        if (got < sizeof head) size = -1;
    }
    constexpr uint32_t kWorldHeader = 0x44455651u;  // "QVED"
    if (size < 8 || plat::LoadU32(head) != kWorldHeader)
        return "is not a world file (it does not start with a world header)";
    if (plat::LoadU32(head + 4) != static_cast<uint64_t>(size) - 8)
        return "is not a whole world file (its header counts " + std::to_string(plat::LoadU32(head + 4)) +
               " bytes of chunks, the file holds " + std::to_string(size - 8) + ")";
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(loadResult));
    return std::string("is damaged: the world loader refused one of its chunks (result ") + code + ")";
}

// Where a bike is (its four particles' mean) and how fast it goes (the mean of their speeds).
void BikeMiddle(const kes::BikeBody& bike, float at[3], float* speed) {
    at[0] = at[1] = at[2] = *speed = 0;
    for (int k = 0; k < 4; ++k) {
        const kes::Particle& q = bike.body.particles[k];
        at[0] += q.position.x / 4, at[1] += q.position.y / 4, at[2] += q.position.z / 4;
        *speed += std::sqrt(q.velocity.x * q.velocity.x + q.velocity.y * q.velocity.y + q.velocity.z * q.velocity.z) / 4;
    }
}

// The demo's racer where its recording ended. The step that runs off the demo's end already starts
// the next pass from the first key frame, so the bike is taken just before it. One race at a time.
struct DemoEnd {
    bool taken = false;
    float at[3] = {0, 0, 0};
    float speed = 0;
};
DemoEnd g_demoEnd;

void PlayDemoStep(kes::RacerRecord* racer) {
    float at[3], speed;
    BikeMiddle(*racer->bike, at, &speed);
    const uint32_t wrapsBefore = kes::ReplayGetStatus().wraps;
    kes::ReplayPlayBike(racer);
    if (g_demoEnd.taken || kes::ReplayGetStatus().wraps == wrapsBefore) return;
    g_demoEnd.taken = true;
    std::copy(at, at + 3, g_demoEnd.at);
    g_demoEnd.speed = speed;
}

}  // namespace

// In SSE lanes and with one branch: a float is an infinity or NaN exactly when its exponent bits are
// all set. Two overlapping rows of four cover each particle's six components.
static_assert(offsetof(kes::Particle, velocity) == offsetof(kes::Particle, position) + 3 * sizeof(float),
              "a particle's position and velocity are read as two rows");
bool BikeParticlesFinite(const kes::Particle* particles) {
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    __m128i notFinite = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const char* p = reinterpret_cast<const char*>(&particles[i]);
        const __m128i positionFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offsetof(kes::Particle, position)));
        const __m128i velocityLast =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offsetof(kes::Particle, velocity) - sizeof(float)));
        notFinite = _mm_or_si128(notFinite, _mm_cmpeq_epi32(_mm_and_si128(positionFirst, exponent), exponent));
        notFinite = _mm_or_si128(notFinite, _mm_cmpeq_epi32(_mm_and_si128(velocityLast, exponent), exponent));
    }
    return _mm_movemask_epi8(notFinite) == 0;
}

namespace {

bool Finite(const kes::RacerRecord& r) {
    return BikeParticlesFinite(r.bike->body.particles) && (!r.crashed[0] || r.riderBody->Finite());
}

// The local player's keys: throttle A, brake Z, the arrows, hop on the space bar, give up G.
struct LocalKeys {
    kes::InputBinding bindings[8];
    void Bind(kes::PlayerInput* in) {
        const struct {
            uint32_t code, action;
        } keys[8] = {{0x1E, kes::kActionThrottle}, {0x2C, kes::kActionBrake}, {0xCB, kes::kActionLeft},
                     {0xCD, kes::kActionRight},    {0xC8, kes::kActionUp},    {0xD0, kes::kActionDown},
                     {0x39, kes::kActionSwapA},    {0x22, kes::kActionGiveUp}};
        for (int i = 0; i < 8; ++i) {
            bindings[i] = {kes::kBindWord | kes::kBindOnDown | kes::kBindOnUp, &in->words[keys[i].action], keys[i].code,
                           nullptr};
            kes::InputAddBinding(&bindings[i]);
        }
    }
    void Unbind() {
        for (auto& b : bindings) kes::InputRemoveBinding(&b);
    }
};

}  // namespace

// The frame drawn through the display device: the world, then every scene object.
void DrawFrame(kes::RenderInterface& r, kes::ViewRecord& view) {
    r.viewProjection = view.viewProjectionScreen;
    kes::WorldView world;
    world.eye = view.position;
    world.groundMinX = view.groundMinX, world.groundMaxX = view.groundMaxX;
    world.groundMinY = view.groundMinY, world.groundMaxY = view.groundMaxY;
    for (int i = 0; i < 6; ++i)
        world.planes[i] = {view.planes[i].nx, view.planes[i].ny, view.planes[i].nz, view.planes[i].d};
    r.BeginScene();
    kes::DisplayGfx()->ClearColour({0, 0, static_cast<int>(kRaceShotWidth), static_cast<int>(kRaceShotHeight)},
                                   0xFF000000u);
    r.ClearDepth();
    r.SetState(plat::rs::kZEnable, 1);
    r.SetState(plat::rs::kCullMode, plat::rs::kCullNone);
    kes::WorldRender(world);
    kes::DrawObjects(&view);
    r.EndScene();
}

// The frame as a binary PPM, through a new temporary of its own beside the file; false with the cause.
bool WritePpm(const std::string& path, const std::vector<uint8_t>& rgba, std::string* cause) {
    if (rgba.size() != static_cast<size_t>(kRaceShotWidth) * kRaceShotHeight * 4) {
        *cause = "the display device gave no whole frame";
        return false;
    }
    const std::string header =
        "P6\n" + std::to_string(kRaceShotWidth) + " " + std::to_string(kRaceShotHeight) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(header.size() + rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4) bytes.insert(bytes.end(), &rgba[i], &rgba[i] + 3);
    return plat::ReplaceFileWith(path, bytes, cause);
}

struct LabRace::Parts {
    kes::TableRender render;
    bool device = false;  // drawing through the display device
    kes::WorldSoundHooks savedWorldSounds;
    std::unique_ptr<RaceSound> sound;  // with sound only
    LocalKeys keys{};
    kes::PlayerInput input;
    std::vector<std::unique_ptr<LapSink>> sinks;
    std::vector<kes::RacerRecord*> racers;
    std::vector<uint8_t> wasCrashed;
    std::vector<uint32_t> lastTrick;   // each racer's steps until its finished trick scores, at the last frame
    kes::SceneCamera* camera = nullptr;
    kes::ViewRecord view{};
    bool scripted = false;
    uint32_t raceClock = 0;
    uint32_t nextHash = 1000;
    uint32_t nextPlaces = 250;
    uint32_t frame = 0;
    std::vector<uint32_t> frames;
};

LabRace::LabRace(const RaceRunOptions& options) : options_(options), parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    kes::InitTrigTables();
    const float box[6] = {-20000, -20000, -20000, 20000, 20000, 20000};
    kes::InitObjects(0, 1, 1, 1, box);
    kes::RenderInterface* renderer = &p.render;
    if (options.realRender) {
        kes::EnumerateDevicesFrom({{1024, 768, 24}}, 24, nullptr);
        p.device = kes::DeviceInit(kes::kPrimaryDriverGuid, kes::kHardwareDeviceGuid, kRaceShotWidth, kRaceShotHeight, 16,
                                   "racelab", kes::kDeviceHidden | kes::kDeviceNoVsync) == 0;
        if (!p.device) {
            kes::FreeDeviceList();
            return;
        }
        renderer = &kes::TheRenderInterface();
    }
    kes::WorldListEntry entry;
    entry.name = options.worldPath;
    if (!options.worldPack.empty()) {
        entry.packPath = options.worldPack;
        entry.packOffset = options.worldOffset;
        entry.size = static_cast<int32_t>(options.worldSize);
    }
    const int32_t loadResult = kes::WorldLoadEntry(entry, renderer, nullptr);
    worldLoaded_ = loadResult == 0;
    outcome_.loaded = worldLoaded_;
    if (!worldLoaded_) {
        outcome_.loadProblem = "it " + (options.worldPack.empty() ? WhyWorldFileDidNotLoad(options.worldPath, loadResult)
                                                                  : std::string("is not a world the loader can read"));
        return;
    }
    // A world whose AI track cannot carry a lap race is said so rather than raced with every racer on
    // one spot and no lap ever counted (the 40-point mode rides to random points instead of gates).
    if (options.gameMode != 2) outcome_.raceProblem = kes::AiTrackRaceProblem();
    if (!outcome_.raceProblem.empty()) {
        outcome_.loaded = false;
        return;
    }
    plat::SimSrand(options.seed);
    plat::CrtSrand(options.seed * 7919u + 17u);
    p.savedWorldSounds = kes::WorldSounds();
    kes::RiderSounds() = kes::RiderSoundHooks();
    if (options.sound) p.sound = std::make_unique<RaceSound>(options.soundPack, renderer);
    kes::ResetControlMapping();
    kes::RaceContextData& race = kes::RaceContext();
    race = kes::RaceContextData();
    race.ground = &kes::WorldGround();
    race.gameMode = static_cast<int32_t>(options.gameMode);
    race.racePhase = 8;
    kes::RacerHooks() = kes::RacerHookTable();
    if (!options.recordDemo.empty() || !options.playDemo.empty()) {
        outcome_.demoUsed = true;
        replayAllocated_ = kes::ReplayAlloc(kes::kReplayBufferSize) == 0;
        if (!replayAllocated_) {
            outcome_.demoError = "no memory for the replay buffer";
            outcome_.loaded = false;
            return;
        }
        // The world's own identifier: a demo recorded here loads in the game on the same world.
        kes::ReplaySetWorld(kes::WorldGetInfo().id, kes::WorldGetInfo().name, "");
        kes::InstallReplayHooks();
        if (!options.playDemo.empty()) {
            g_demoEnd = DemoEnd();
            kes::RacerHooks().replayPlay = PlayDemoStep;
        }
        if (!options.playDemo.empty() && kes::ReplayLoadDemo(options.playDemo) != 0) {
            outcome_.demoError = kes::ReplayLastError();
            outcome_.loaded = false;
            return;
        }
    }
    if (!options.dataFolder.empty()) {
        // The models change only what is drawn: a race with them runs as one without.
        const std::string pack = options.dataFolder + "/Kestrun.dat";
        packOpen_ = kes::MakeLoadCache(pack.c_str()) == 1;
        outcome_.modelsLoaded = packOpen_ && kes::LoadRacerModels(renderer);
        if (!outcome_.modelsLoaded) {
            std::fprintf(stderr, "racelab: no bike and rider models in %s\n", pack.c_str());
            outcome_.loaded = false;
            return;
        }
    }
    // The racers' effects are connected as the game connects them; without the sound manager and the
    // particle pool (sound off) they play and throw up nothing, and the race runs the same.
    kes::InstallRacerEffectHooks();

    p.scripted = options.local && !options.inputScript.empty();
    if (options.local) {
        kes::InputInit(nullptr, nullptr);
        inputReady_ = true;
        if (p.scripted && !kes::LoadInputScript(options.inputScript)) {
            const std::string why = plat::WhyNotAReadableFile(options.inputScript, "an input script");
            outcome_.loadProblem = "its input script " + options.inputScript + " " +
                                   (why.empty() ? std::string("cannot be parsed") : why);
            outcome_.loaded = false;
            return;
        }
        p.keys.Bind(&p.input);
        keysBound_ = true;
    }

    const bool replayRacer = !options.playDemo.empty();
    const int total = options.computers + (options.local || replayRacer ? 1 : 0);
    outcome_.racers.resize(static_cast<size_t>(std::max(total, 0)));
    for (int i = 0; i < total; ++i) {
        RacerOutcome& ro = outcome_.racers[static_cast<size_t>(i)];
        ro.local = options.local && i == 0;
        ro.replay = replayRacer && i == 0;
        p.sinks.push_back(std::make_unique<LapSink>(&ro, &p.raceClock));
        race.events = p.sinks.back().get();
        kes::Vec3 position, heading;
        kes::GetStartPose(i, total, &position, &heading);
        kes::RacerDesc desc;
        desc.kind = ro.local ? kes::kRacerLocal : (ro.replay ? kes::kRacerReplay : kes::kRacerComputer);
        desc.startX = position.x;
        desc.startY = position.y;
        desc.startHeading = heading;
        desc.colour = ro.local ? 0xFFFF0000u : 0xFFFFFFFFu;
        desc.slot = i;
        desc.netPlayer = i;
        desc.input = ro.local ? &p.input : nullptr;
        desc.params.topSpeedFactor = 0.5f + 0.02f * static_cast<float>(i % 5);
        if (desc.kind == kes::kRacerComputer) {
            // As the game's race start makes its computer racers: the computer handles the bike in
            // the air too (and so does its tricks), and the drive keeps some push up steep slopes.
            desc.params.airAssist = 0;
            desc.params.driveBlendFloor = std::max(desc.params.driveBlendFloor, 0.2f);
        }
        kes::RacerRecord* r = kes::CreateRacer(&desc);
        if (r) p.racers.push_back(r);
        if (r) kes::AttachRacerEffects(r, p.sinks.back().get());
        p.sinks.back()->SetRacer(r);
    }
    race.events = nullptr;
    p.wasCrashed.assign(p.racers.size(), 0);
    p.lastTrick.assign(p.racers.size(), 0);
    if (!options.recordDemo.empty()) kes::ReplayStartRecording();
    if (replayRacer) kes::ReplayStartPlaying();

    if (options.camera && !p.racers.empty()) {
        kes::ResetRaceCamera();
        kes::RegisterRacerBindings();
        kes::CreateCamera(&p.camera, "Main Camera", kes::UpdateRaceCamera);
        if (p.camera) {
            kes::SetViewportSize(p.device ? kRaceShotWidth : 640, p.device ? kRaceShotHeight : 480);
            kes::SetActiveCamera(p.camera);
            kes::SetRaceCameraTarget(p.racers.front());
            if (options.overview) {
                // The orbit mode at its steepest, far out: the course round the first racer from above.
                kes::RaceCameraState& state = kes::RaceCamState();
                state.mode = 2;
                state.pitch = kes::kMaxPitch;
                state.distance[1] = kOverviewDistance;
            }
        }
    }
    p.frames = options.frameMs.empty() ? std::vector<uint32_t>{10} : options.frameMs;
}

LabRace::~LabRace() {
    Parts& p = *parts_;
    if (p.camera) {
        kes::SetRaceCameraTarget(nullptr);
        kes::UnregisterRacerBindings();
        kes::SetActiveCamera(nullptr);
        kes::DestroyCamera(p.camera);
    }
    for (kes::RacerRecord* r : p.racers) {
        kes::DetachRacerEffects(r);
        kes::DestroyRacer(r);
    }
    if (packOpen_) {
        kes::FreeRacerModels();
        kes::FreeLoadCache();
    }
    if (replayAllocated_) {
        kes::RemoveReplayHooks();
        kes::ReplayFree();
    }
    kes::RemoveRacerEffectHooks();
    p.sound.reset();
    if (keysBound_) p.keys.Unbind();
    if (p.scripted) kes::UnloadInputScript();
    if (inputReady_) kes::InputShutdown();
    if (worldLoaded_) {
        kes::WorldUnload();
        while (kes::TextureListHead()) kes::DestroyTexture(kes::TextureListHead()->name);
        kes::RiderSounds() = kes::RiderSoundHooks();
        kes::WorldSounds() = p.savedWorldSounds;
        kes::RaceContext() = kes::RaceContextData();
    }
    kes::FreeObjects();
    if (p.device) {
        kes::TheRenderInterface().viewProjection = nullptr;
        kes::DeviceShutdown();
        while (kes::TextureListHead()) kes::DestroyTexture(kes::TextureListHead()->name);
        kes::FreeDeviceList();
    }
}

uint32_t LabRace::ClockMs() const { return parts_->raceClock; }

std::vector<uint8_t> LabRace::ReadFrame() const {
    if (!parts_->device || !parts_->camera) return {};
    return kes::RenderReadBackBuffer();
}

bool LabRace::Frame() {
    Parts& p = *parts_;
    if (!outcome_.loaded || done_) return false;
    // Inside a frame the game rounds toward zero.
    plat::TowardZeroRounding rounding;
    uint32_t elapsed = std::clamp<uint32_t>(p.frames[p.frame % p.frames.size()], 1u, 202u);
    const uint32_t frameMs = elapsed;
    ++p.frame;
    if (options_.local) {
        if (p.scripted) kes::InputScriptFrame(p.frame);
        kes::InputPoll();
    }
    while (elapsed > 0) {
        const uint32_t step = std::min<uint32_t>(elapsed, 10u);
        elapsed -= step;
        p.raceClock += step;
        kes::WorldUpdate(step);
        kes::UpdateObjects(step, 0);
        for (kes::RacerRecord* r : p.racers) kes::RacerContactsWithWorld(r, 0);
        // A racer through its laps keeps the place it crossed the line in, as in the game's races.
        for (kes::RacerRecord* r : p.racers)
            if (r->finishPlace == 0 && r->laps >= options_.laps)
                r->finishPlace = kes::RacerPlace(p.racers.data(), static_cast<uint32_t>(p.racers.size()), *r);
        if (p.raceClock >= p.nextHash) {
            p.nextHash += 1000;
            const uint64_t h = HashRacers(p.racers);
            outcome_.hashes.push_back(h);
            if (options_.log)
                std::fprintf(options_.log, "t=%u hash=%016llx\n", p.raceClock / 1000, static_cast<unsigned long long>(h));
        }
        if (options_.places && p.raceClock >= p.nextPlaces) {
            p.nextPlaces += 250;
            if (options_.log) PrintPlaces(options_.log, p.raceClock, p.racers);
        }
    }
    if (p.sound) p.sound->AfterFrame(frameMs, p.racers, &outcome_);
    if (p.camera) {
        kes::ApplyCameraView(&p.view);
        if (p.device) {
            p.view.renderer = &kes::TheRenderInterface();
            DrawFrame(kes::TheRenderInterface(), p.view);
        } else {
            p.view.renderer = &p.render;
            kes::DrawObjects(&p.view);
        }
        kes::Vec3 corners[4];
        const kes::Matrix4& m = kes::ChaseRig().view;
        if (kes::GetNearPlaneCorners(&m, corners) == 0) {
            // The four heights in one request: HeightsAt gives HeightAt's values.
            const float xs[4] = {corners[0].x, corners[1].x, corners[2].x, corners[3].x};
            const float ys[4] = {corners[0].y, corners[1].y, corners[2].y, corners[3].y};
            float heights[4];
            kes::RaceContext().ground->HeightsAt(xs, ys, heights);
            for (int k = 0; k < 4; ++k)
                if (corners[k].z < heights[k] + 2.0f - 0.01f) outcome_.cameraAboveGround = false;
        }
    }
    bool all = !p.racers.empty();
    for (size_t i = 0; i < p.racers.size(); ++i) {
        kes::RacerRecord* r = p.racers[i];
        RacerOutcome& ro = outcome_.racers[i];
        if (r->crashed[0] && !p.wasCrashed[i]) ++ro.crashes;
        p.wasCrashed[i] = r->crashed[0];
        // A trick counts when it ends with the rider on the bike: its points are then held back for
        // more steps than a frame takes.
        const uint32_t delay = static_cast<uint32_t>(std::max(0, r->bike->trickScoreDelay));
        if (delay > p.lastTrick[i]) ++ro.tricks;
        p.lastTrick[i] = delay;
        // Off the track counts while the bike's middle lies outside the world's on-track map and the
        // racer is still racing.
        if (ro.laps < options_.laps && !r->bike->onTrack) ro.offTrackMs += frameMs;
        if (!Finite(*r)) outcome_.finite = false;
        if (ro.laps >= options_.laps && ro.finishMs == 0) ro.finishMs = p.raceClock;
        if (ro.laps < options_.laps) all = false;
    }
    outcome_.frames = p.frame;
    outcome_.simulatedSeconds = p.raceClock / 1000.0;
    if (all) outcome_.allFinished = true;
    done_ = !outcome_.finite || all || p.raceClock >= options_.maxSeconds * 1000.0;
    if (!options_.playDemo.empty() && kes::ReplayGetStatus().wraps > 0) {
        // Played through once: the pass's key-frame poses are complete.
        const kes::ReplayStatus s = kes::ReplayGetStatus();
        outcome_.demoDone = true;
        outcome_.demoKeyFrames = s.keyFrameCount;
        outcome_.demoPoses = s.playedPassHash;
        done_ = true;
    }
    if (!options_.recordDemo.empty() && !outcome_.demoCut && !kes::ReplayGetStatus().recording) NoteRecordingCut();
    // Where the bikes ended and how fast they went: worked out once, after the last frame.
    if (done_) {
        for (size_t i = 0; i < p.racers.size(); ++i) {
            RacerOutcome& ro = outcome_.racers[i];
            if (ro.replay && g_demoEnd.taken) {
                std::copy(g_demoEnd.at, g_demoEnd.at + 3, ro.at);
                ro.speed = g_demoEnd.speed;
            } else {
                BikeMiddle(*p.racers[i]->bike, ro.at, &ro.speed);
            }
        }
    }
    if (done_ && !options_.recordDemo.empty()) FinishRecording();
    if (done_ && p.device && p.camera && !options_.shotPath.empty())
        outcome_.shotWritten = WritePpm(options_.shotPath, kes::RenderReadBackBuffer(), &outcome_.shotError);
    return !done_;
}

void LabRace::NoteRecordingCut() {
    const kes::ReplayStatus s = kes::ReplayGetStatus();
    outcome_.demoCut = true;
    outcome_.demoCutSeconds = parts_->raceClock / 1000.0;
    outcome_.demoCutReason = s.keyFrameCount >= kes::kMaxKeyFrames
                                 ? "the " + std::to_string(kes::kMaxKeyFrames) + " key frames a demo holds"
                                 : "the " + std::to_string(s.bufferSize) + " bytes of the replay buffer";
}

void LabRace::FinishRecording() {
    kes::ReplayStop();
    const kes::ReplayStatus s = kes::ReplayGetStatus();
    outcome_.demoKeyFrames = s.keyFrameCount;
    outcome_.demoPoses = s.keyPoseHash;
    outcome_.demoDone = kes::ReplaySaveDemo(options_.recordDemo) == 0;
    if (!outcome_.demoDone) outcome_.demoError = kes::ReplayLastError();
}

RaceOutcome RunRace(const RaceRunOptions& options) {
    LabRace race(options);
    while (race.Frame()) {
    }
    return race.Outcome();
}

void PrintRaceOutcome(const RaceOutcome& o, std::FILE* out) {
    for (size_t i = 0; i < o.racers.size(); ++i) {
        const RacerOutcome& r = o.racers[i];
        std::fprintf(out, "racer %zu %s laps=%u crashes=%u finish=%u laptimes=", i,
                     r.local ? "local" : (r.replay ? "replay" : "computer"),
                     r.laps, r.crashes, r.finishMs);
        for (size_t k = 0; k < r.lapTimes.size(); ++k) std::fprintf(out, "%s%u", k ? "," : "", r.lapTimes[k]);
        std::fprintf(out, " tricks=%u offtrack=%.1f\n", r.tricks, r.offTrackMs / 1000.0);
    }
    for (size_t i = 0; i < o.racers.size(); ++i)
        std::fprintf(out, "racer %zu ends at=%.1f,%.1f,%.1f speed=%.2f\n", i, o.racers[i].at[0], o.racers[i].at[1],
                     o.racers[i].at[2], o.racers[i].speed);
    std::fprintf(out, "simulated=%.2fs frames=%llu finite=%d finished=%d camera_above_ground=%d\n", o.simulatedSeconds,
                 static_cast<unsigned long long>(o.frames), o.finite ? 1 : 0, o.allFinished ? 1 : 0,
                 o.cameraAboveGround ? 1 : 0);
    if (o.enginesPlaying || o.crashCries) std::fprintf(out, "sound engines=%u crash_cries=%u\n", o.enginesPlaying, o.crashCries);
    uint64_t all = 1469598103934665603ull;
    for (uint64_t h : o.hashes) all = (all ^ h) * 1099511628211ull;
    std::fprintf(out, "hash=%016llx\n", static_cast<unsigned long long>(all));
    if (o.demoUsed && o.demoDone)
        std::fprintf(out, "demo keyframes=%u poses=%016llx\n", o.demoKeyFrames, static_cast<unsigned long long>(o.demoPoses));
}

}  // namespace tools
