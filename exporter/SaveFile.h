#pragma once
// Saves bytes without ever leaving a half-written file in place of a good one: the bytes go to a new
// temporary of their own beside the target (never a file or link that already stands under a name),
// which takes the target's name only once it is whole on the disk.
#include <cstdint>
#include <string>
#include <vector>

namespace quelm {

// False with the cause in *cause (the system's text, "No space left on device"), the target as it was.
bool SaveFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* cause);

}  // namespace quelm
