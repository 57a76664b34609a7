#pragma once
// Helpers every plug-in shares: a save and an open file dialog that filter on one extension, and
// Winprintf, a printf-style message box with an OK button.
#include <cstdarg>
#include <string>
#include <vector>

#include "editor/plugin/PluginApi.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/Modal.h"

namespace qv::shared {

// The filter pairs for an extension such as "TXT": "TXT Files (*.TXT)" with "*.TXT", then
// "All Files (*.*)" with "*.*". The extension is taken without a dot, at most 11 characters.
std::vector<plat::FileFilter> ExtensionFilters(const char* extension);

// A newly allocated path (free it with std::free), or null when cancelled. Save asks before replacing a
// file (default No) and adds the extension, in lower case, to a name typed without one; for "TXT" it
// replaces only a text file, for "act" only a palette (768 bytes), never a world or another file of
// the user's. Open wants an existing file.
char* SaveFileDialog(QvWnd owner, const char* extension);
// Makes a save request of a plug-in's own ask before replacing, and replace only a file of the kind
// its default extension names, as SaveFileDialog does.
void AskBeforeReplacing(plat::FileRequest& request);
char* OpenFileDialog(QvWnd owner, const char* extension);

// Formats into 1024 bytes (longer texts are cut to 1023 characters) and shows the text captioned
// "Winprintf" with OK; the box's answer.
int Winprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a whole file through a new temporary file of its own beside it (FileReplace.h), so that a
// failed write leaves an older file whole. False after a Winprintf box: "Can't open PATH\n" when the
// file cannot be made (the cause then follows on standard error), "Can't write PATH: CAUSE\n" when the
// bytes cannot all be put on the disk. The failure is noted for the editor's end (FailedWrites.h), as
// an export the user asked for.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

// A number typed into a panel field, as a float. False while the text is no whole number yet (the
// caller keeps its value); false too, after a message box "Not a number: <text>", when the number lies
// beyond a float's range: cast, it would become an infinity that the saved world then carries.
bool TypedFloat(plat::Dialog& d, int id, float* value);

// A toolbar picture for a plug-in's button (16 x 16): a square of the plug-in's colour (0xRRGGBB) with
// a white mark, 0 a dot, 1 a bar, 2 a cross, 3 a ring, so that neighbouring buttons differ. Owned by
// the plug-in: delete it with DeleteToolbarBitmap when the library unloads.
QvBitmap CreateToolbarBitmap(uint32_t rgb, int mark);
void DeleteToolbarBitmap(QvBitmap bitmap);

}  // namespace qv::shared
