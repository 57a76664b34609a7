/*
 * Runs the quelm command line, from the argument list to a written mesh file. Parse fills an
 * Options from the arguments. RunQuelm then refuses an unreadable input, an output that is the
 * input itself, a file the model refers to, or a non-mesh file. It loads the scene, selects nodes
 * and configures MeshExportUtility, then writes JM4 or JM5. The reference check needs the loaded
 * scene, so it runs after loading, but every refusal comes before anything is exported. StreamUi
 * prints the exporter's message boxes to err at once and holds its prompts until the export ends.
 * The result is kExitOk, kExitUsage for argument errors, or kExitFailed.
 */
#include "exporter/QuelmCommand.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "exporter/MeshExportUtility.h"
#include "exporter/ModelReferences.h"
#include "platform/fs/FileProblem.h"
#include "platform/modeller/AssimpSceneLoader.h"

namespace quelm {
namespace {

// Bounds checked by Parse: the scale must lie inside [kMinScale, kMaxScale], and each frame
// number's absolute value must be at most kMaxFrameNumber, for both the start and the end frame.
constexpr float kMinScale = 0.0001f;
constexpr float kMaxScale = 1000000.0f;
constexpr int kMaxFrameNumber = 100000;
// Exports of at least this many faces show their progress.
constexpr size_t kLongExportFaces = 50000;

// Printed to out for --help, and to err after any argument error that Parse reports.
const char* kUsage =
    "Usage: quelm [options] INPUT OUTPUT\n"
    "Writes the meshes of a model file (.3ds, .ase, .obj, .gltf, .glb, .fbx) as one mesh file:\n"
    "JMESH5 (.jm5) or JMESH4 (.jm4).\n"
    "  -s, --scale VALUE      scale of the positions, 0.0001 to 1000000 (default 1)\n"
    "  -f, --format jm5|jm4   file format (default: from OUTPUT's extension, else jm5)\n"
    "  -n, --node NAME        export this node; repeat for more (default: every node with geometry)\n"
    "      --start-frame N    first frame of a JM5 export, the frame of a JM4 export (default 0)\n"
    "      --end-frame N      last frame of a JM5 export (default 0)\n"
    "      --left-handed      write y and z exchanged and the faces' winding reversed\n"
    "  -q, --quiet            no progress lines\n"
    "  -h, --help             this text\n";

// Message boxes (warnings) are printed at once on the error stream. Prompts are held until the
// export ends: they go to the output stream when it succeeded, to the error stream when it failed.
class StreamUi : public plat::ModellerUi {
public:
    // Holds only a reference, so the error stream must outlive this object.
    explicit StreamUi(std::ostream& err) : err_(err) {}
    // The second argument is ignored; prompts keep their arrival order.
    void PushPrompt(const std::string& text, int) override { prompts_.push_back(text); }
    void MessageBox(const std::string& text, const std::string& caption) override {
        err_ << caption << ": " << text << '\n';
    }
    // Clears what it printed, so a second Flush writes nothing.
    void Flush(std::ostream& to) {
        for (const std::string& p : prompts_) to << p << '\n';
        prompts_.clear();
    }

private:
    std::ostream& err_;
    std::vector<std::string> prompts_;
};

// jm4 left unset means the format is taken from OUTPUT's extension. files collects every argument
// that is not a switch or a switch's value, in order.
struct Options {
    float scale = 1.0f;
    std::optional<bool> jm4;
    std::vector<std::string> nodes;
    int startFrame = 0;
    int endFrame = 0;
    bool leftHanded = false;
    bool quiet = false;
    bool help = false;
    std::vector<std::string> files;
};

std::string Lower(std::string s) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Succeeds only if the whole text is a number: "12x", "" and "+5" all fail, since from_chars takes
// no leading '+'. A value outside int's range fails too, through the error code.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool ParseFloat(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars accepts "inf" and "nan", so isfinite is what rejects them; "1e9" parses but is
    // then refused by the range check in Parse.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Returns an error text naming its cause (the switch, the value), empty when the arguments are good.
std::string Parse(const std::vector<std::string>& args, Options& o) {
    // i also advances inside value(), so a switch's value is never seen again as a file name.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Takes the next argument as the switch's value; it returns false when the switch is the
        // last argument.
        auto value = [&]() {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        // Quotes v, so it is only meaningful after value() has filled it.
        auto notValue = [&](const std::string& wanted) { return a + " needs " + wanted + ", not \"" + v + "\""; };
        // Parsing goes on after help, but an error returned earlier stops it. "-h -x" shows the
        // help, while "-x -h" reports the unknown option.
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "--left-handed") {
            o.leftHanded = true;
        } else if (a == "-s" || a == "--scale") {
            if (!value()) return a + " needs a value after it";
            // A failed parse or an out-of-range value such as 0 or 2000000 yields the same
            // message.
            if (!ParseFloat(v, o.scale) || o.scale < kMinScale || o.scale > kMaxScale)
                return notValue("a scale from 0.0001 to 1000000");
        } else if (a == "-f" || a == "--format") {
            if (!value()) return a + " needs a value after it";
            // Compared lower-cased, so "JM4" and "Jm5" are accepted; with several -f switches the
            // last one wins.
            if (Lower(v) != "jm4" && Lower(v) != "jm5") return notValue("the format jm5 or jm4");
            o.jm4 = Lower(v) == "jm4";
        } else if (a == "-n" || a == "--node") {
            if (!value()) return a + " needs a node name after it";
            // Names are kept as given, duplicates included, and each one is looked up in turn
            // later.
            o.nodes.push_back(v);
        } else if (a == "--start-frame" || a == "--end-frame") {
            int frame = 0;
            if (!value()) return a + " needs a value after it";
            if (!ParseInt(v, frame) || std::abs(frame) > kMaxFrameNumber)
                return notValue("a frame number from -100000 to 100000");
            (a == "--start-frame" ? o.startFrame : o.endFrame) = frame;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option \"" + a + "\"";
        } else {
            o.files.push_back(a);
        }
    }
    // With help the file checks are skipped, so "quelm -h" alone is enough.
    if (o.help) return {};
    if (o.files.empty()) return "no INPUT and OUTPUT files given";
    if (o.files.size() == 1) return "the OUTPUT file is missing after \"" + o.files[0] + "\"";
    if (o.files.size() > 2) return "unexpected argument \"" + o.files[2] + "\" after INPUT and OUTPUT";
    // Equal start and end frames are allowed and mean a single frame.
    if (o.endFrame < o.startFrame) return "the end frame comes before the start frame";
    return {};
}

// A mesh file of either format, told by the header its readers check first.
bool IsMeshFile(const std::string& path) {
    // The header is exactly 7 bytes; a shorter or empty file reads back less and so never matches.
    const std::string head = plat::FileHead(path, 7);
    return head == "JMESH5*" || head == "JMESH4*";
}

}  // namespace

int RunQuelm(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    const std::string problem = Parse(args, o);
    // Help is answered before any problem, so a help request with missing files still succeeds.
    if (o.help) {
        out << kUsage;
        return kExitOk;
    }
    if (!problem.empty()) {
        err << "quelm: " << problem << "\n" << kUsage;
        return kExitUsage;
    }
    const std::string& input = o.files[0];
    const std::string& output = o.files[1];

    // An empty answer means the input can be read.
    if (const std::string why = plat::WhyNotAReadableFile(input, "a model file"); !why.empty()) {
        err << "quelm: cannot read \"" << input << "\": it " << why << "\n";
        return kExitFailed;
    }
    // Written over, the model would be lost: the export replaces the file before anything reads it again.
    if (plat::IsSameFile(input, output)) {
        err << "quelm: refusing to write \"" << output << "\": it is the INPUT \"" << input
            << "\" itself (give another OUTPUT file)\n";
        return kExitFailed;
    }
    plat::ModellerScene scene;
    const plat::SceneLoadResult loaded = plat::LoadModellerScene(input, scene);
    // On failure the scene is not used; only loaded.error is reported.
    if (!loaded.ok) {
        err << "quelm: cannot read \"" << input << "\": " << loaded.error << "\n";
        return kExitFailed;
    }
    // Nor is a file the model refers to written over (its material library, buffer or texture), nor a
    // file of another kind than a mesh: each is refused in one line before anything is exported.
    for (const std::string& file : ModelReferences(input, loaded, scene)) {
        // Only files that are the same as the output matter; a reference that is listed twice or
        // names no existing file is harmless here.
        if (!plat::IsSameFile(output, file)) continue;
        err << "quelm: refusing to write \"" << output << "\": it is \"" << file << "\", a file the INPUT \"" << input
            << "\" refers to (give another OUTPUT file)\n";
        return kExitFailed;
    }
    // The IsMeshFile predicate decides what may be replaced. When the answer is exactly "it is not
    // a mesh file", the formats and the rule are added to the message.
    if (std::string why = plat::WhyNotReplaceableBy(output, "a mesh file", IsMeshFile); !why.empty()) {
        if (why == "it is not a mesh file") why += " (JMESH5 or JMESH4), and quelm replaces only a mesh file";
        err << "quelm: refusing to write \"" << output << "\": " << why << "\n";
        return kExitFailed;
    }
    // Loader warnings are printed only once every refusal check has passed, so a refused run does
    // not show them.
    for (const std::string& warning : loaded.warnings) err << "Warning: " << warning << "\n";

    // Time is in ticks: at 160 ticks per frame, start frame 3 gives tick 480. The face count and
    // the exporter both read the scene from here on.
    scene.SetTime(scene.GetTicksPerFrame() * o.startFrame, false);
    if (o.nodes.empty()) {
        scene.SelectAllGeometry();
    } else {
        for (const std::string& name : o.nodes) {
            // The first name with no node aborts the run before anything is written, even if
            // earlier names were found.
            plat::SceneNode* node = scene.FindNode(name);
            if (!node) {
                err << "quelm: \"" << input << "\" has no node named \"" << name << "\"\n";
                return kExitFailed;
            }
            scene.Select(node);
        }
    }

    StreamUi ui(err);
    MeshExportUtility exporter(scene, ui);
    exporter.scale = o.scale;
    // 0 is the left-handed choice: y and z are exchanged and each face's winding is reversed.
    exporter.handedness = o.leftHanded ? 0 : 1;
    exporter.startFrame = o.startFrame;
    exporter.endFrame = o.endFrame;

    size_t faces = 0;
    // Only meshes at the start frame are counted; a node whose mesh cannot be evaluated adds
    // nothing.
    for (int i = 0; i < scene.GetSelNodeCount(); ++i)
        if (const plat::SceneMesh* m = scene.GetSelNode(i)->EvalMesh(scene.GetTime())) faces += m->faces.size();
    // Parse guarantees endFrame >= startFrame, so the multiplier is at least 1: 20000 faces over
    // frames 0..2 give 60000, which shows progress.
    faces *= static_cast<size_t>(o.endFrame - o.startFrame + 1);
    if (!o.quiet && faces >= kLongExportFaces) {
        // The counter lives in the report itself: the report is called long after this block ends.
        exporter.progress = [&err, shown = -1](int64_t done, int64_t total) mutable {
            // With no total it reports 100. The rule is: report when the tens digit changes, or at
            // 100.
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
            // shown starts at -1, and -1 / 10 is 0 in C++, so reports below 10% are skipped; 10%
            // is the first line printed. A 100% report is printed every time it arrives.
            if (percent / 10 == shown / 10 && percent != 100) return;
            shown = percent;
            err << "Exporting... " << percent << "%\n";
        };
    }

    // The extension is lower-cased, so ".JM4" selects JM4; any other extension, or none, selects
    // JM5.
    const std::string extension = Lower(std::filesystem::path(output).extension().string());
    // An explicit -f overrides the extension.
    const bool jm4 = o.jm4.value_or(extension == ".jm4");
    const bool ok = jm4 ? exporter.ExportJM4(output) : exporter.ExportJM5(output);
    // Prompts are printed only after the export, to out on success and to err on failure.
    ui.Flush(ok ? out : err);
    // Printed whenever the exporter recorded a write failure, in addition to any prompts already
    // flushed.
    if (!exporter.WriteFailure().empty())
        err << "quelm: cannot write \"" << output << "\": " << exporter.WriteFailure() << "\n";
    return ok ? kExitOk : kExitFailed;
}

}  // namespace quelm
