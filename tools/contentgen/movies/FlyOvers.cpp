#include "tools/contentgen/movies/FlyOvers.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "game/world/racecam/RaceCamera.h"
#include "tools/contentgen/demos/ShippedDemos.h"
#include "tools/racelab/RaceRun.h"

namespace tools {

static_assert(kFlyOverWidth == static_cast<int>(kRaceShotWidth) && kFlyOverHeight == static_cast<int>(kRaceShotHeight),
              "the fly-overs are drawn at the race lab's size");

namespace {

namespace fs = std::filesystem;

// Sets environment variables for this process while it lives and puts the old values back after.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The movies must be the same bytes on every machine that runs the generator, so the fly-overs never
// draw through the machine's graphics card (whose drivers round differently): SDL's offscreen video
// driver with no window on any desktop, and Mesa's software rasteriser for its OpenGL. Mesa reads
// these when the display device opens its context; the generator's own values are put back after, so
// the rest of the process (a test, say) sees its environment unchanged.
void UseSoftwareOffscreenOpenGl(ScopedEnvironment& env) {
    env.Set("SDL_VIDEODRIVER", "offscreen");
    env.Set("LIBGL_ALWAYS_SOFTWARE", "1");
    env.Set("GALLIUM_DRIVER", "llvmpipe");
    // Through the GL vendor-neutral dispatch a desktop's own vendor library could still be chosen
    // first; Mesa's is named where it is installed.
    for (const char* mesa : {"/usr/share/glvnd/egl_vendor.d/50_mesa.json", "/etc/glvnd/egl_vendor.d/50_mesa.json"}) {
        std::error_code ec;
        if (fs::is_regular_file(mesa, ec)) {
            env.Set("__EGL_VENDOR_LIBRARY_FILENAMES", mesa);
            break;
        }
    }
}

}  // namespace

bool RenderFlyOver(const std::string& folder, const FlyOverShot& shot, int frames,
                   std::vector<std::vector<uint8_t>>* pictures, std::string* error) {
    pictures->clear();
    const std::string trackPack = (fs::path(folder) / "Tracks.dat").string();
    std::vector<DemoWorld> worlds;
    if (!RaceWorldsInPack(trackPack, &worlds, error)) return false;
    const DemoWorld& world = worlds[shot.world % worlds.size()];

    RaceRunOptions options = RaceOptionsOn(trackPack, world);
    options.computers = 8;
    options.frameMs = {1000 / kFlyOverFps};
    options.maxSeconds = (shot.leadInMs + 1000.0 * (frames + 1) / kFlyOverFps) / 1000.0;
    options.camera = true;
    options.realRender = true;
    options.dataFolder = folder;
    options.seed = shot.seed;

    ScopedEnvironment env;
    UseSoftwareOffscreenOpenGl(env);
    LabRace race(options);
    if (!race.Outcome().loaded) {
        *error = "the fly-over of " + world.name + " cannot be raced";
        return false;
    }
    kes::RaceCameraState& camera = kes::RaceCamState();
    if (shot.orbitDistance > 0) {
        camera.mode = 2;
        camera.pitch = shot.orbitPitch;
        camera.distance[1] = shot.orbitDistance;
    }
    while (static_cast<int>(pictures->size()) < frames) {
        if (shot.orbitDistance > 0) camera.yaw += shot.orbitTurn / kFlyOverFps;
        if (!race.Frame() && static_cast<int>(pictures->size()) + 1 < frames) {
            *error = "the fly-over race on " + world.name + " ended early";
            return false;
        }
        if (race.ClockMs() <= shot.leadInMs) continue;
        std::vector<uint8_t> rgba = race.ReadFrame();
        if (rgba.size() != static_cast<size_t>(kFlyOverWidth) * kFlyOverHeight * 4) {
            *error = "the fly-over of " + world.name + " cannot be drawn";
            return false;
        }
        for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
        pictures->push_back(std::move(rgba));
    }
    return true;
}

}  // namespace tools
