#pragma once
// Where QV may put the picture --screenshot asks for: only over a picture (a BMP) or where nothing
// stands, never over the world open nor a file of another kind, however it is named. "QV --screenshot
// w.wld w.wld" would otherwise turn the world into a picture.
#include <string>

namespace qv {

// Why the screenshot must not be written at out, as a clause to follow "refusing to write OUT:"; empty
// when it may. openWorld is the world the editor has open (empty for none).
std::string ScreenshotProblem(const std::string& out, const std::string& openWorld);

// Says the refusal on standard error, one line: "QV: refusing to write OUT: WHY".
void SayScreenshotRefused(const std::string& out, const std::string& why);

}  // namespace qv
