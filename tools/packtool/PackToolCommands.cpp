#include "tools/packtool/PackToolCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>

#include "game/core/pack/ContainerCodec.h"
#include "platform/fs/FileProblem.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/LinkedFile.h"
#include "platform/sys/SwitchReader.h"
#include "tools/ToolHelp.h"
#include "tools/packtool/AllOrNothing.h"
#include "tools/packtool/GameWorld.h"
#include "tools/packtool/PackWriter.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: packtool create OUT --root DIR [--compress] FILE...\n"
    "         (a FILE that is a folder adds every file inside it, its subfolders too; an existing\n"
    "          OUT is replaced only when it is a pack, never when it is packed or lies in a folder packed)\n"
    "       packtool list PACK\n"
    "       packtool extract PACK DIR [--replace]\n"
    "         (a file in DIR whose bytes differ from the pack's is not replaced unless --replace:\n"
    "          the extract is refused, naming those files, and writes nothing; a write that fails\n"
    "          leaves DIR as it was)\n"
    "       packtool verify PACK\n"
    "       packtool gameworld EDITED GAME OUT\n"
    "         (OUT is the editor's world EDITED with the water, fences, flat areas, collision\n"
    "          meshes and dynamic objects of the game's world GAME; OUT may be GAME, never EDITED,\n"
    "          and an existing OUT is replaced only when it is a world)\n";

// A command line packtool cannot use: its cause, then the usage; exit code 2.
int Refuse(const std::string& why, std::ostream& err) {
    err << "packtool: " << why << "\n" << kUsage;
    return 2;
}

// The arguments of a command after its name: its positional ones, and the switches it takes.
struct CommandArgs {
    std::vector<std::string> positional;
    std::string root;  // create --root DIR
    bool compress = false;
    bool replace = false;
};

// Reads args[1...] for command; the switches another command takes are unknown here. Returns the
// refusal, empty when the arguments are good.
std::string ReadCommandArgs(const std::vector<std::string>& args, CommandArgs* read) {
    const std::string& command = args[0];
    plat::SwitchReader reader(std::vector<std::string>(args.begin() + 1, args.end()));
    while (reader.More()) {
        const std::string& a = reader.Take();
        if (command == "create" && a == "--root") {
            if (reader.TakeValue(&read->root) && read->root.empty()) reader.Refuse("--root needs a folder, not \"\"");
        } else if (command == "create" && a == "--compress") {
            read->compress = true;
        } else if (command == "extract" && a == "--replace") {
            read->replace = true;
        } else if (a.size() > 1 && a[0] == '-') {
            reader.RefuseUnknown();
        } else {
            read->positional.push_back(a);
        }
    }
    return reader.Problem();
}

// The refusal of a command given too few or too many positional arguments; empty when right.
std::string CountProblem(const std::string& command, const std::vector<std::string>& given,
                         const std::vector<const char*>& names) {
    std::string form = "packtool " + command;
    for (const char* name : names) form += std::string(" ") + name;
    if (given.size() > names.size()) return "unexpected argument \"" + given[names.size()] + "\" (" + form + ")";
    if (given.size() < names.size()) return std::string(names[given.size()]) + " is missing (" + form + ")";
    return {};
}

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The stream buffer throws on a read error (a file that vanished or turned into a folder).
    try {
        bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return !in.bad();
}

bool OpenPack(const std::string& path, kes::PackFile* pack, std::vector<kes::PackDirectoryEntry>* entries,
              std::ostream& err) {
    // A folder opens for reading on Linux and then reads as an empty, "damaged" pack: say what it is.
    if (const std::string why = plat::WhyNotAReadableFile(path, "a pack"); !why.empty()) {
        err << "packtool: " << path << " " << why << "\n";
        return false;
    }
    if (pack->Open(path.c_str(), "rb", 0, 0, -1) != kes::kOk) {
        err << "packtool: cannot open " << path << "\n";
        return false;
    }
    std::string error;
    if (!kes::ReadPackDirectory(*pack, kes::kDataPackNameCapacity, entries, &error)) {
        err << "packtool: damaged directory in " << path << ": " << error << "\n";
        return false;
    }
    return true;
}

// Whether path lies inside folder (or below it), its own name aside: a link on the way is followed.
bool LiesInside(const std::string& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path where = fs::weakly_canonical(fs::absolute(path, ec).parent_path(), ec);
    const fs::path inside = ec ? fs::path() : fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path relative = where.lexically_relative(inside);
    return !relative.empty() && *relative.begin() != "..";
}

// Whether path is a pack: its directory reads as the game's reader reads it, and the entries' data
// follow it up to the file's end, as packs are written. Reading alone would take any file that starts
// with four zero bytes for an empty pack.
bool ReadsAsPack(const std::string& path) {
    kes::PackFile pack;
    std::vector<kes::PackDirectoryEntry> entries;
    std::string error;
    if (pack.Open(path.c_str(), "rb", 0, 0, -1) != kes::kOk ||
        !kes::ReadPackDirectory(pack, kes::kDataPackNameCapacity, &entries, &error))
        return false;
    const int64_t directoryEnd = pack.Tell();
    int64_t dataEnd = directoryEnd;
    for (const kes::PackDirectoryEntry& entry : entries) {
        if (entry.offset < directoryEnd) return false;
        dataEnd = std::max(dataEnd, int64_t{entry.offset} + entry.StoredSize());
    }
    return dataEnd == pack.Size();
}

// Why the file standing at out may not be replaced by the kind this command writes, as a clause; what
// is no regular file is left to the write, which names it.
std::string NotOfTheKind(const std::string& out, const std::string& kind,
                         const std::function<bool(const std::string&)>& isKind) {
    std::error_code ec;
    return fs::is_regular_file(out, ec) ? plat::WhyNotReplaceableBy(out, kind, isKind) : std::string();
}

// Why create must not write out, as a clause after "refusing to write OUT: "; empty when it may. The
// pack never takes the place of what it packs, nor of any file but an older pack.
std::string CreateOutputProblem(const std::string& out, const std::vector<fs::path>& folders,
                                const std::vector<fs::path>& files) {
    for (const fs::path& folder : folders)
        if (LiesInside(out, folder))
            return "it lies inside " + folder.string() + ", a folder being packed (write the pack outside it)";
    for (const fs::path& file : files)
        if (plat::IsSameFile(out, file.string())) return "it is " + file.string() + ", one of the files being packed";
    if (const std::string why = NotOfTheKind(out, "a pack", ReadsAsPack); !why.empty())
        return why + ", and create replaces only a pack (OUT comes first: packtool create OUT --root DIR FILE...)";
    return {};
}

int Create(const CommandArgs& args, std::ostream& err) {
    if (args.positional.empty()) return Refuse("create needs OUT, the pack to write", err);
    if (args.root.empty()) return Refuse("create needs --root DIR, the folder the names in the pack start from", err);
    const std::string& out = args.positional[0];
    const std::string& root = args.root;
    const bool compress = args.compress;
    const std::vector<std::string> files(args.positional.begin() + 1, args.positional.end());
    // A slip that leaves the inputs off must not replace a pack with an empty one.
    if (files.empty()) {
        err << "packtool: nothing to pack: give the files or folders to put into " << out << " after --root "
            << root << " (" << out << " is left as it was)\n" << kUsage;
        return 2;
    }
    // Folders are expanded to the regular files inside them, in name order so the same tree
    // always gives the same pack.
    std::vector<fs::path> paths, folders;
    for (const std::string& file : files) {
        // A file is taken as given, or else relative to the root.
        fs::path path = file;
        std::error_code ec;
        if (!fs::exists(path, ec) && fs::exists(fs::path(root) / file, ec)) path = fs::path(root) / file;
        fs::file_status status = fs::status(path, ec);
        if (!fs::exists(status)) {
            err << "packtool: " << file << " does not exist\n";
            return 1;
        }
        if (fs::is_directory(status)) {
            folders.push_back(path);
            std::vector<fs::path> inside;
            for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
                // A temporary of another program's write there (or one's leftover) is no file of the tree.
                if (it->is_regular_file(ec) && !plat::IsTemporaryName(it->path().string())) inside.push_back(it->path());
            }
            if (ec) {
                err << "packtool: cannot read the folder " << file << ": " << ec.message() << "\n";
                return 1;
            }
            std::sort(inside.begin(), inside.end());
            paths.insert(paths.end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(status)) {
            paths.push_back(path);
        } else {
            err << "packtool: " << file << " is neither a file nor a folder\n";
            return 1;
        }
    }
    if (paths.empty()) {
        err << "packtool: nothing to pack: the folders given hold no files (" << out << " is left as it was)\n";
        return 1;
    }
    if (const std::string why = CreateOutputProblem(out, folders, paths); !why.empty()) {
        err << "packtool: refusing to write " << out << ": " << why << "\n";
        return 1;
    }
    std::vector<PackInput> inputs;
    for (const fs::path& path : paths) {
        PackInput input;
        std::string error;
        if (!PackNameFor(root, path.string(), &input.name, &error)) {
            err << "packtool: " << error << "\n";
            return 1;
        }
        if (!ReadWholeFile(path, &input.data)) {
            const std::string why = plat::WhyNotAReadableFile(path.string());
            err << "packtool: " << path.string() << " " << (why.empty() ? "cannot be read" : why) << "\n";
            return 1;
        }
        input.compress = compress;
        inputs.push_back(std::move(input));
    }
    std::string error;
    if (!WritePack(out, inputs, &error)) {
        err << "packtool: " << error << "\n";
        return 1;
    }
    return 0;
}

int List(const std::string& path, std::ostream& out, std::ostream& err) {
    kes::PackFile pack;
    std::vector<kes::PackDirectoryEntry> entries;
    if (!OpenPack(path, &pack, &entries, err)) return 1;
    for (const kes::PackDirectoryEntry& entry : entries) {
        out << entry.name << " " << entry.size << " " << entry.packedSize << "\n";
    }
    return 0;
}

// Whether the file at path holds exactly bytes.
bool HoldsBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (fs::file_size(path, ec) != bytes.size() || ec) return false;
    std::vector<uint8_t> old;
    return ReadWholeFile(path, &old) && old == bytes;
}

// What keeps the folders of target from being made or written into, as a sentence naming it; empty
// when nothing does. Below a file no folder can be made, so the nearest of target's folders that
// exists must be a folder the extract may write into.
std::string FolderProblem(const fs::path& target) {
    for (fs::path folder = target.parent_path();; folder = folder.parent_path()) {
        const fs::path look = folder.empty() ? fs::path(".") : folder;
        std::error_code ec;
        if (fs::is_directory(fs::status(look, ec))) {
            if (::access(look.c_str(), W_OK | X_OK) != 0)
                return "cannot write into the folder " + look.string() + ": " + std::strerror(errno);
            return {};
        }
        // A file, or a link to nothing: either way no folder can be made there.
        if (fs::exists(fs::symlink_status(look, ec))) return look.string() + " is in the way and is not a folder";
        if (folder.empty() || folder == folder.parent_path()) return {};
    }
}

// Names the pack itself would make twice over, which the write pass would trip on half way: a file that
// is also a folder of another entry ("Worlds" beside "Worlds\Hill.wld"). Empty when there is none.
std::string ClashInsidePack(const std::vector<kes::PackDirectoryEntry>& entries, const std::vector<std::string>& targets) {
    std::set<fs::path> folders;
    for (const std::string& target : targets)
        for (fs::path f = fs::path(target).parent_path(); !f.empty() && f != f.parent_path(); f = f.parent_path())
            folders.insert(f);
    for (size_t i = 0; i < targets.size(); ++i)
        if (folders.count(targets[i])) return "the pack holds both a file and a folder named " + entries[i].name;
    return {};
}

// Removes what earlier writes into folder left when they ended before committing (an extract killed
// part way, or another program's): every ended writer's temporary in folder and in each folder below it,
// whichever file it was for. Links to folders are not followed.
void ClearLeftoversBelow(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
    plat::ClearTemporaryLeftoversIn(folder);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) plat::ClearTemporaryLeftoversIn(it->path().string());
}

// Every entry is read and its target checked before anything is written, so a refusal (a name that
// would leave DIR, a damaged entry, a file where a folder must go, a user's file in the way) leaves DIR
// as it was; so does a failure while writing, as the files are written all or nothing. A file already
// holding the entry's bytes is left alone; one holding other bytes is the user's work, and is replaced
// only when asked. A signal to end (held from the program's first step) is looked for before the pack
// is opened, after each entry is compared, before a refusal is said and between the writing steps: the
// run then ends by it, saying so, with DIR as it was. Once the last file has taken its place the
// extract is whole, and a signal that comes then ends nothing.
int Extract(const std::string& path, const std::string& dir, bool replace, std::ostream& err) {
    const auto endedBy = [&err](int signal) {
        err << "packtool: ended by " << SignalName(signal) << " (nothing was extracted)\n";
        return 128 + signal;
    };
    // Says a refusal, exit code 1; a signal that came first ends the run instead.
    const auto refuse = [&](const std::string& said) {
        if (const int signal = EndingSignalCame()) return endedBy(signal);
        err << said;
        return 1;
    };
    if (const int signal = EndingSignalCame()) return endedBy(signal);
    kes::PackFile pack;
    std::vector<kes::PackDirectoryEntry> entries;
    std::ostringstream opening;
    if (!OpenPack(path, &pack, &entries, opening)) return refuse(opening.str());
    std::vector<std::string> targets;
    for (const kes::PackDirectoryEntry& entry : entries) {
        std::string target;
        if (!ExtractPathFor(dir, entry.name, &target))
            return refuse("packtool: refusing to extract " + entry.name + ": it would leave " + dir + "\n");
        targets.push_back(target);
    }
    if (const std::string clash = ClashInsidePack(entries, targets); !clash.empty())
        return refuse("packtool: " + clash + " (nothing was extracted)\n");
    // Entries are read twice (to compare, then to write) rather than held: a movie pack is large.
    std::vector<bool> write(entries.size(), true);
    std::vector<std::string> differing;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (const int signal = EndingSignalCame()) return endedBy(signal);
        const auto cannot = [&](const std::string& why) {
            return refuse("packtool: cannot extract " + entries[i].name + ": " + why + " (nothing was extracted)\n");
        };
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadPackEntry(pack, entries[i], &bytes, &error)) return cannot(error);
        if (const std::string problem = FolderProblem(targets[i]); !problem.empty()) return cannot(problem);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(targets[i], ec))) {
            // The pack never takes the place of what it holds: a file it holds under its own name.
            if (plat::IsSameFile(targets[i], path))
                return refuse("packtool: refusing to write " + targets[i] + ": it is " + path +
                              ", the pack being extracted (nothing was extracted)\n");
            // A link is written through: the file it names must be one.
            if (std::string cause; plat::LinkedFile(targets[i], &cause).empty()) return cannot(targets[i] + " " + cause);
            if (!fs::is_regular_file(fs::status(targets[i], ec))) return cannot(targets[i] + " is in the way and is not a file");
            if (HoldsBytes(targets[i], bytes)) {
                write[i] = false;
                continue;
            }
            differing.push_back(targets[i]);
        }
    }
    if (!differing.empty() && !replace) {
        const bool one = differing.size() == 1;
        std::ostringstream said;
        said << "packtool: refusing to replace " << differing.size() << (one ? " file" : " files") << " in " << dir
             << (one ? " that differs" : " that differ") << " from the pack's (your changes?):";
        for (const std::string& target : differing) said << " " << target;
        said << "\npacktool: nothing was extracted; give --replace to overwrite them, or extract into another folder\n";
        return refuse(said.str());
    }
    if (const int signal = EndingSignalCame()) return endedBy(signal);
    ClearLeftoversBelow(dir);
    // Every file is made ready beside its target before any takes its place, so a write that fails (a full
    // disk, a file that cannot be replaced) or a signal to end leaves the folder as it was.
    AllOrNothingFiles files;
    const auto failed = [&files] { return files.EndedBySignal() ? 128 + files.EndedBySignal() : 1; };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!write[i]) continue;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadPackEntry(pack, entries[i], &bytes, &error))
            return refuse("packtool: cannot extract " + entries[i].name + ": " + error + " (nothing was extracted)\n");
        if (!files.Add(targets[i], bytes, &error)) {
            err << "packtool: " << error << " (nothing was extracted)\n";
            return failed();
        }
    }
    std::string error, notPutBack;
    if (!files.Commit(&error, &notPutBack)) {
        err << "packtool: " << error << (notPutBack.empty() ? " (nothing was extracted)" : "; " + notPutBack) << "\n";
        return failed();
    }
    return 0;
}

int Verify(const std::string& path, std::ostream& out, std::ostream& err) {
    kes::PackFile pack;
    std::vector<kes::PackDirectoryEntry> entries;
    if (!OpenPack(path, &pack, &entries, err)) return 1;
    int damaged = 0;
    for (const kes::PackDirectoryEntry& entry : entries) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadPackEntry(pack, entry, &bytes, &error)) {
            err << "packtool: damaged entry " << entry.name << ": " << error << "\n";
            ++damaged;
        }
    }
    if (damaged) return 1;
    out << path << ": " << entries.size() << " entries ok\n";
    return 0;
}

// Reads both worlds before writing, so OUT may be GAME itself (the extracted world brought up to date
// in place). OUT may never be EDITED: the editor's world would be lost under chunks the editor refuses.
int GameWorld(const std::string& edited, const std::string& game, const std::string& outPath, std::ostream& err) {
    std::vector<uint8_t> editedBytes, gameBytes, result;
    for (const auto& [path, bytes] : {std::pair{&edited, &editedBytes}, std::pair{&game, &gameBytes}}) {
        const std::string why = plat::WhyNotAReadableFile(*path, "a world file");
        if (!why.empty() || !ReadWholeFile(*path, bytes)) {
            err << "packtool: " << *path << " " << (why.empty() ? "cannot be read" : why) << "\n";
            return 1;
        }
    }
    if (plat::IsSameFile(edited, outPath)) {
        err << "packtool: refusing to write " << outPath << ": it is EDITED " << edited
            << " itself, which QV could no longer open (give GAME or another file as OUT)\n";
        return 1;
    }
    const auto isWorld = [](const std::string& path) {
        const std::string head = plat::FileHead(path, 8);
        return StartsAsWorld(std::vector<uint8_t>(head.begin(), head.end()));
    };
    if (const std::string why = NotOfTheKind(outPath, "a world file", isWorld); !why.empty()) {
        err << "packtool: refusing to write " << outPath << ": " << why
            << ", and gameworld replaces only a world (OUT comes last: packtool gameworld EDITED GAME OUT)\n";
        return 1;
    }
    std::string error;
    if (!AddGameChunksFrom(editedBytes, gameBytes, &result, &error)) {
        err << "packtool: " << error << "\n";
        return 1;
    }
    if (!WriteFileAtomically(outPath, result, &error)) {
        err << "packtool: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

bool PackNameFor(const std::string& root, const std::string& file, std::string* name, std::string* error) {
    std::error_code ec;
    fs::path base = fs::weakly_canonical(root, ec);
    fs::path full = ec ? fs::path() : fs::weakly_canonical(file, ec);
    if (ec) {
        *error = "cannot resolve " + file;
        return false;
    }
    fs::path rel = full.lexically_relative(base);
    std::string text = rel.generic_string();
    if (rel.empty() || text == "." || text.rfind("..", 0) == 0) {
        *error = file + " is not inside " + root;
        return false;
    }
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    *name = text;
    return true;
}

bool ExtractPathFor(const std::string& dir, const std::string& name, std::string* path) {
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) {
        return false;
    }
    fs::path result = dir;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        result /= part;
        start = end + 1;
    }
    *path = result.string();
    return true;
}

bool ReadPackEntry(kes::PackFile& pack, const kes::PackDirectoryEntry& entry, std::vector<uint8_t>* bytes,
                   std::string* error) {
    std::vector<uint8_t> stored(entry.StoredSize());
    if (pack.Seek(static_cast<int32_t>(entry.offset), 0) != kes::kOk ||
        pack.Read(stored.data(), static_cast<uint32_t>(stored.size())) != kes::kOk) {
        *error = "its data cannot be read";
        return false;
    }
    if (entry.packedSize == 0) {
        *bytes = std::move(stored);
        return true;
    }
    uint32_t size = 0;
    uint8_t* unpacked = kes::UnpackImage(stored.data(), stored.size(), &size);
    if (!unpacked || size != entry.size) {
        std::free(unpacked);
        *error = "its packed data is damaged";
        return false;
    }
    bytes->assign(unpacked, unpacked + size);
    std::free(unpacked);
    return true;
}

int RunPackTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (AsksForHelp(args)) {
        out << kUsage;
        return 0;
    }
    if (args.empty()) return Refuse("no command given", err);
    const std::string& command = args[0];
    struct Command {
        const char* name;
        std::vector<const char*> positional;  // empty: any number (create)
    };
    const Command commands[] = {{"create", {}},
                                {"list", {"PACK"}},
                                {"extract", {"PACK", "DIR"}},
                                {"verify", {"PACK"}},
                                {"gameworld", {"EDITED", "GAME", "OUT"}}};
    const Command* known = nullptr;
    for (const Command& c : commands)
        if (command == c.name) known = &c;
    if (!known) {
        return Refuse(command.size() > 1 && command[0] == '-' ? "unknown switch \"" + command + "\" (the command comes first)"
                                                              : "unknown command \"" + command + "\"",
                      err);
    }
    CommandArgs read;
    if (const std::string problem = ReadCommandArgs(args, &read); !problem.empty()) return Refuse(problem, err);
    if (command == "create") return Create(read, err);
    if (const std::string problem = CountProblem(command, read.positional, known->positional); !problem.empty())
        return Refuse(problem, err);
    const std::vector<std::string>& p = read.positional;
    if (command == "list") return List(p[0], out, err);
    if (command == "extract") return Extract(p[0], p[1], read.replace, err);
    if (command == "verify") return Verify(p[0], out, err);
    return GameWorld(p[0], p[1], p[2], err);
}

}  // namespace tools
