/*
 * Builds the file requests behind the plug-ins' save and open dialogs, including the rule that a
 * save may replace only a file of the kind its extension names. It also reads a float typed into a
 * dialog field and shows printf-style message boxes. It writes whole files through a replacement
 * that keeps the old file until commit, and it draws small toolbar pictures. Request gathers the
 * filters, the default extension and the replace rule; the two dialog functions hand back a
 * malloc'd copy of the chosen path for the caller to free. WriteWholeFile reports its failures
 * with Winprintf and records them with NoteWriteFailed.
 */
#include "plugins/shared/PluginHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dialogs/Bitmap.h"
#include "platform/bytes/AsciiCase.h"
#include "platform/fs/FailedWrites.h"
#include "platform/fs/FileProblem.h"
#include "platform/fs/FileReplace.h"

namespace qv::shared {

namespace {

// Drops one leading dot and cuts to 11 characters; a null extension gives an empty one. Example:
// ".bmp" gives "bmp", and "ABCDEFGHIJKLMNOP" gives "ABCDEFGHIJK".
std::string CleanExtension(const char* extension) {
    std::string e = extension ? extension : "";
    if (!e.empty() && e.front() == '.') e.erase(0, 1);
    if (e.size() > 11) e.resize(11);
    return e;
}

char* Copy(const std::string& path) {
    // An empty path becomes null, the caller's sign of a cancel; otherwise a malloc'd copy with
    // its terminator, or null if malloc fails.
    if (path.empty()) return nullptr;
    char* out = static_cast<char*>(std::malloc(path.size() + 1));
    if (out) std::memcpy(out, path.c_str(), path.size() + 1);
    return out;
}

// A text file holds no control byte but the blanks and line ends (a world, a pack, a picture or a
// palette does, in its sizes and colours), as far as its first 4 KB tell.
bool IsTextFile(const std::string& path) {
    // Only the first 4096 bytes are looked at, so a control byte beyond them goes unseen; an empty
    // file passes, having no byte to refuse.
    for (const char c : plat::FileHead(path, 4096)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != '\v') return false;
    }
    return true;
}

// A palette is 256 RGB triples and nothing else, as "Save Pal" writes it; a world starts with "QVED".
bool IsPaletteFile(const std::string& path) {
    // Asking for 769 bytes tells a 768-byte file from a longer one, which comes back with 769 and
    // fails; the QVED test rules out a world that happens to be exactly 768 bytes.
    const std::string head = plat::FileHead(path, 769);
    return head.size() == 768 && head.rfind("QVED", 0) != 0;
}

plat::FileRequest Request(const char* extension, bool save) {
    plat::FileRequest r;
    r.title = save ? "Save" : "Open";
    r.filters = ExtensionFilters(extension);
    r.defaultExtension = CleanExtension(extension);
    // Only opening insists that the file exists; a save may name a new one.
    r.mustExist = !save;
    if (save) AskBeforeReplacing(r);
    return r;
}

}  // namespace

void AskBeforeReplacing(plat::FileRequest& r) {
    r.promptOverwrite = true;
    // Extensions compare without case, so "TXT" and "txt" both choose the text rule; any other
    // extension still asks before replacing but sets no kind test.
    if (plat::EqualNoCase(r.defaultExtension, "txt")) {
        r.replaceKind = "a text file";
        r.isReplaceKind = IsTextFile;
    } else if (plat::EqualNoCase(r.defaultExtension, "act")) {
        r.replaceKind = "a palette";
        r.isReplaceKind = IsPaletteFile;
    }
}

std::vector<plat::FileFilter> ExtensionFilters(const char* extension) {
    const std::string e = CleanExtension(extension);
    // Example: "TXT" gives "TXT Files (*.TXT)" with "*.TXT", followed by the catch-all pair.
    return {{e + " Files (*." + e + ")", "*." + e}, {"All Files (*.*)", "*.*"}};
}

bool TypedFloat(plat::Dialog& d, int id, float* value) {
    bool ok = false;
    const double typed = d.Float(id, &ok);
    // The test is on the value after the cast to float. 1e39 parses as a double, so ok is true,
    // but it becomes an infinity as a float; it is refused here and reported below because ok is
    // still true.
    if (ok && std::isfinite(static_cast<float>(typed))) {
        *value = static_cast<float>(typed);
        return true;
    }
    // A whole number too large even for a double parses as out of range; text still being typed
    // ("-", "1e") parses short and is passed over quietly.
    const std::string text = d.Text(id);
    size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    // A number that parsed but overflows a float is always reported.
    bool outOfRange = ok;
    if (!ok && first != std::string::npos) {
        // from_chars takes no leading '+', so it is stepped over, and the range ends at the last
        // non-blank so trailing blanks don't make the parse short. Example: "1e400" overflows a
        // double, ending at `end` with result_out_of_range, so it is reported; "1e" stops early
        // and is passed over.
        if (text[first] == '+') ++first;
        double ignored = 0;
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        const auto [stop, ec] = std::from_chars(begin, end, ignored);
        outOfRange = ec == std::errc::result_out_of_range && stop == end;
    }
    if (outOfRange) plat::ShowMessageBox("Not a number: " + text, d.Title(), plat::MB_OK | plat::MB_ICONWARNING);
    return false;
}

// The returned path is malloc'd, and null on cancel.
char* SaveFileDialog(QvWnd, const char* extension) { return Copy(plat::SaveFileChooser(Request(extension, true))); }

char* OpenFileDialog(QvWnd, const char* extension) {
    const std::vector<std::string> chosen = plat::OpenFileChooser(Request(extension, false));
    // Only the first chosen path is used.
    return chosen.empty() ? nullptr : Copy(chosen.front());
}

int Winprintf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);  // cuts at 1023 characters
    va_end(args);
    // Task-modal, and the box's answer is passed back to the caller.
    return plat::ShowMessageBox(text, "Winprintf", plat::MB_OK | plat::MB_TASKMODAL);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    plat::FileReplacement file(path);
    if (!file.Begin()) {
        // The cause of a failed Begin goes only to standard error, while the box says just "Can't
        // open"; after a failed Write or Commit the cause goes into the box instead.
        std::fprintf(stderr, "%s: %s\n", path.c_str(), file.Cause().c_str());
        plat::NoteWriteFailed(path, "the export to " + path);
        Winprintf("Can't open %s\n", path.c_str());
        return false;
    }
    // Commit is skipped when Write fails, so Cause then describes whichever of the two steps
    // failed.
    if (!file.Write(data, size) || !file.Commit()) {
        plat::NoteWriteFailed(path, "the export to " + path);
        Winprintf("Can't write %s: %s\n", path.c_str(), file.Cause().c_str());
        return false;
    }
    plat::NoteWriteDone(path);
    return true;
}

QvBitmap CreateToolbarBitmap(uint32_t rgb, int mark) {
    plat::Bitmap* b = plat::CreateBitmap(16, 16, nullptr);
    if (!b) return nullptr;
    // Alpha is forced opaque and only the low 24 bits of rgb are kept. The outer one-pixel edge is
    // never painted, and the fill and the black border cover pixels 1 to 14.
    const uint32_t fill = 0xFF000000u | (rgb & 0xFFFFFFu), white = 0xFFFFFFFFu, ink = 0xFF000000u;
    b->FillRect(1, 1, 15, 15, fill);
    b->Line(1, 1, 14, 1, ink);
    b->Line(1, 14, 14, 14, ink);
    b->Line(1, 1, 1, 14, ink);
    b->Line(14, 1, 14, 14, ink);
    // Only the low two bits choose the mark, so 4 draws the same dot as 0 and 5 the bar of 1.
    switch (mark & 3) {
        case 0: b->FillRect(6, 6, 10, 10, white); break;
        case 1: b->FillRect(4, 7, 12, 9, white); break;
        case 2:
            b->Line(4, 4, 11, 11, white);
            b->Line(4, 11, 11, 4, white);
            break;
        default:
            b->Line(5, 4, 10, 4, white);
            b->Line(5, 11, 10, 11, white);
            b->Line(4, 5, 4, 10, white);
            b->Line(11, 5, 11, 10, white);
            break;
    }
    return reinterpret_cast<QvBitmap>(b);
}

void DeleteToolbarBitmap(QvBitmap bitmap) { plat::DeleteBitmap(reinterpret_cast<plat::Bitmap*>(bitmap)); }

}  // namespace qv::shared
