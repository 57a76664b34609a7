#pragma once
// racelab's PPM shot read back in a test, with a PNG copy kept under the build folder's tests/ for a
// person to look at.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace tools::test {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// An empty picture when the file is missing or is not a binary PPM of a sane size.
inline Picture ReadShot(const std::string& ppm, const std::string& pngName) {
    Picture pic;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> pic.w >> pic.h >> depth;
    in.get();
    if (magic != "P6" || pic.w <= 0 || pic.h <= 0 || pic.w > 4096 || pic.h > 4096) return Picture();
    pic.rgb.resize(static_cast<size_t>(pic.w) * pic.h * 3);
    in.read(reinterpret_cast<char*>(pic.rgb.data()), static_cast<std::streamsize>(pic.rgb.size()));
    if (!in) return Picture();
    const std::string png = std::string(GRAVELON_BINARY_DIR) + "/tests/" + pngName;
    stbi_write_png(png.c_str(), pic.w, pic.h, 3, pic.rgb.data(), pic.w * 3);
    return pic;
}

}  // namespace tools::test
