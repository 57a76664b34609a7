#include "editor/app/ScreenshotFile.h"

#include <cstdio>

#include "platform/fs/FileProblem.h"

namespace qv {

namespace {

// A BMP, as the screenshot is written, starts with "BM".
bool IsBmpFile(const std::string& path) { return plat::FileHead(path, 2) == "BM"; }

}  // namespace

std::string ScreenshotProblem(const std::string& out, const std::string& openWorld) {
    return plat::WhyNotOutput(out, "a picture", IsBmpFile, {{openWorld, "the world opened"}}, "--screenshot");
}

void SayScreenshotRefused(const std::string& out, const std::string& why) {
    std::fprintf(stderr, "QV: refusing to write %s: %s\n", out.c_str(), why.c_str());
    std::fflush(stderr);
}

}  // namespace qv
