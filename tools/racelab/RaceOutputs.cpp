/*
 * Lists the files a racelab run reads and checks whether a chosen output path may be written as a
 * world, a demo or a picture. RaceInputs gathers each non-empty input path with a phrase naming
 * its role. RaceOutputProblem passes the output, the kind's display name, a header test for that
 * kind, those inputs and the switch that names the output to plat::WhyNotOutput, whose answer it
 * returns.
 */
#include "tools/racelab/RaceOutputs.h"

#include <cctype>

#include "game/frontend/replay/Replay.h"
#include "platform/bytes/ByteIO.h"
#include "platform/fs/FileProblem.h"

namespace tools {

namespace {

constexpr uint32_t kWorldHeader = 0x44455651u;  // "QVED"

const char* KindName(RaceOutputKind kind) {
    switch (kind) {
        case RaceOutputKind::kWorld: return "a world file";
        case RaceOutputKind::kDemo: return "a demo";
        case RaceOutputKind::kPicture: return "a picture";
    }
    // Reached only for a value outside the three kinds.
    return "";
}

const char* SwitchOf(RaceOutputKind kind) {
    switch (kind) {
        case RaceOutputKind::kWorld: return "--generate";
        case RaceOutputKind::kDemo: return "--record-demo";
        case RaceOutputKind::kPicture: return "--shot";
    }
    return "";
}

// Each kind is told by its header, as its reader tells it: a world starts with "QVED", a demo is one
// the replay would load, a picture is a binary PPM ("P6" and a blank), as racelab writes it.
bool IsOfKind(const std::string& path, RaceOutputKind kind) {
    switch (kind) {
        case RaceOutputKind::kWorld: {
            // A file shorter than four bytes is never taken for a world.
            const std::string head = plat::FileHead(path, 4);
            return head.size() == 4 && plat::LoadU32(reinterpret_cast<const uint8_t*>(head.data())) == kWorldHeader;
        }
        case RaceOutputKind::kDemo: return kes::IsDemoFile(path);
        case RaceOutputKind::kPicture: {
            const std::string head = plat::FileHead(path, 3);
            return head.size() == 3 && head[0] == 'P' && head[1] == '6' &&
                   std::isspace(static_cast<unsigned char>(head[2]));
        }
    }
    return false;
}

}  // namespace

std::vector<RaceFile> RaceInputs(const RaceRunOptions& options) {
    std::vector<RaceFile> inputs;
    const auto add = [&](const std::string& path, const char* role) {
        if (!path.empty()) inputs.push_back({path, role});
    };
    // A world pack, when given, is listed in place of the world path.
    add(options.worldPack.empty() ? options.worldPath : options.worldPack, "the world raced");
    add(options.inputScript, "the input script");
    add(options.playDemo, "the demo played");
    add(options.soundPack, "the sound pack");
    // A data folder "data" lists "data/Kestrun.dat".
    if (!options.dataFolder.empty()) add(options.dataFolder + "/Kestrun.dat", "the data pack of the models");
    return inputs;
}

std::string RaceOutputProblem(const std::string& out, RaceOutputKind kind, const std::vector<RaceFile>& others) {
    // The predicate captures kind by value, so every path WhyNotOutput tests is checked against
    // the same kind's header.
    return plat::WhyNotOutput(out, KindName(kind), [kind](const std::string& path) { return IsOfKind(path, kind); },
                              others, SwitchOf(kind));
}

}  // namespace tools
