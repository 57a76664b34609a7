#pragma once
// A 24-bit screen grab (the BMP the screen-grab key writes) read back for checks by screen region;
// the program tests of the game and its test programs share it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kes::testing {

using Rgb = std::array<int, 3>;

struct ScreenGrab {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;

    // False unless the file is a whole bottom-up 24-bit picture.
    bool Load(const std::filesystem::path& p) {
        // One read of the whole file: byte by byte takes long in the unoptimised test builds.
        std::ifstream in(p, std::ios::binary | std::ios::ate);
        bytes.assign(in ? static_cast<size_t>(in.tellg()) : 0, 0);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
        if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || bytes[28] != 24) return false;
        width = bytes[18] | bytes[19] << 8;
        height = bytes[22] | bytes[23] << 8;
        return width > 0 && height > 0 && bytes.size() >= 54 + Row() * height;
    }
    Rgb At(int x, int y) const {
        const size_t at = 54 + (height - 1 - static_cast<size_t>(y)) * Row() + static_cast<size_t>(x) * 3;
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }
    // The pixels of [left, right) x [top, bottom) that pass the test.
    template <class Test>
    int Count(int left, int top, int right, int bottom, Test test) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += test(At(x, y)) ? 1 : 0;
        return n;
    }

private:
    size_t Row() const { return (width * 3 + 3) & ~size_t{3}; }
};

inline bool NearlyBlack(const Rgb& c) { return c[0] < 8 && c[1] < 8 && c[2] < 8; }

// Where a race's 3D scene leaves the picture black: each corner (a sixteenth of the picture each
// way) shows sky or ground nearly everywhere, and the last columns and rows hold no black band.
// Empty when the scene covers the whole picture.
inline std::string UncoveredScene(const ScreenGrab& g) {
    const int w = static_cast<int>(g.width), h = static_cast<int>(g.height);
    const int cw = w / 16, ch = h / 16;
    std::string faults;
    const struct {
        const char* name;
        int left, top, right, bottom;
    } regions[] = {
        {"the top left corner", 0, 0, cw, ch},
        {"the top right corner", w - cw, 0, w, ch},
        {"the bottom left corner", 0, h - ch, cw, h},
        {"the bottom right corner", w - cw, h - ch, w, h},
        {"the last columns", w - w / 64, 0, w, h},
        {"the last rows", 0, h - h / 64, w, h},
    };
    for (const auto& r : regions) {
        const int area = (r.right - r.left) * (r.bottom - r.top);
        const int black = g.Count(r.left, r.top, r.right, r.bottom, NearlyBlack);
        if (black * 20 > area)
            faults += std::string(r.name) + " is " + std::to_string(black * 100 / area) + "% black; ";
    }
    return faults;
}

}  // namespace kes::testing
