#pragma once
// The world being edited: its editor-wide settings (bounds, mouse sensitivities, fog, user views and
// viewport cameras), the new-world reset, and reading and writing the world file:
//     "QVED" {header "QVED" 32, "VWPR" 720, "FOG " 84, one chunk per plug-in in load order}.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class Editor;
class FileStream;

struct CameraRecord {
    float position[3];
    float angles[3];  // degrees
    float fieldOfView;  // radians
    float nearPlane;
    float farPlane;
};

struct FogRecord {
    int32_t mode;
    int32_t on;
    uint32_t colour;  // 0x00BBGGRR
    int32_t start;
    int32_t end;
    uint32_t customColours[16];
};

class WorldDocument {
public:
    explicit WorldDocument(Editor* editor);

    // Returns 1 when done, 0 when the question was declined. "full" also empties every plug-in's
    // texture, mesh and wave lists.
    int32_t Reset(bool noQuestion, bool full);
    // Reads a world file (the world is reset first). 0, or the failure's code after its message.
    int32_t Open(const std::string& path);
    // Open command: asks for a file, then Open; a cancelled dialog leaves a reset world.
    void OpenWithDialog();
    // Makes the world's bytes in memory, then writes them to a new temporary file of its own beside the
    // target and puts that in place only when every byte is on the disk, so a failed save leaves the
    // previous file whole. 0, or kResultWriteFailed after "Write error ..." (its cause on standard error
    // and in the event log). A signal to end before the rename drops the save; one during it ends QV
    // once the world is in place, saying so.
    int32_t Save(const std::string& path);
    // Save command: the document path, or asks for a name like SaveAs.
    int32_t SaveCommand();
    // Asks for a name; an existing file other than the open world is replaced only when the user says
    // yes to the question.
    int32_t SaveAs();
    // The bytes a save would write now, made in memory (empty when they cannot be written, with
    // WriteFailure saying why); nothing else changes.
    std::vector<uint8_t> Image();
    // Why the last save or image failed: which chunk and how, or what the file system answered.
    const std::string& WriteFailure() const { return writeFailure_; }
    void SetWorldBounds(const float bounds[6]);

    // True while the world is as the last reset left it: nothing opened or saved since and a save
    // would write the reset's bytes. Known only with keepImages (false without); once false it stays
    // so until the next reset, so the bytes are compared only while the world is still new.
    bool Untouched();
    // False once Untouched is known to be false without comparing the bytes (an open or a save since).
    bool MaybeUntouched() const { return asReset_ && keepImages; }

    // The name from the save dialog: ".wld" added when it holds no ".wld", and the file name (not its
    // folders) in lower case, unless something stands under the name as typed or as lowered: the name
    // is then kept as typed, so that the file written is the one chosen and no other.
    static std::string NormaliseSaveName(const std::string& typed);

    float bounds[6];
    float rotationalSensitivity;
    float translationalSensitivity;
    FogRecord fog;
    CameraRecord userViews[16];
    CameraRecord viewportCameras[4];
    int32_t viewportViews[4];  // the predefined view each viewport shows after a reset
    std::string path;
    std::string title;
    // With keepImages on (the editor program), keptImage holds the bytes of the world as the last reset,
    // open or save left it: the world has unsaved changes when a save would write other bytes.
    bool keepImages = false;
    std::vector<uint8_t> keptImage;

private:
    void KeepImage() {
        if (keepImages) keptImage = Image();
    }
    int32_t Load(const std::string& path, bool* silent, bool* refused);
    // Writes the world to a stream: the fixed chunks, then each plug-in's chunk with its size patched in.
    bool WriteWorld(FileStream* stream);
    // Writes the bytes to a temporary file and renames it to target (false with writeFailure_); a
    // signal to end seen before the rename drops the file and ends QV.
    bool PutInPlace(const std::string& target, const std::vector<uint8_t>& bytes);
    // True when target may be written: nothing of the user's would be replaced but the open world, or the
    // user said yes.
    bool ReplaceConfirmed(const std::string& target);
    int32_t OpenAfterReset(const std::string& path);
    void Refresh();
    Editor* editor_;
    bool asReset_ = false;
    std::string writeFailure_;
};

}  // namespace qv
