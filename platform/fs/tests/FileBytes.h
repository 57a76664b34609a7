#pragma once
// A user's file as a test leaves it, and a file's bytes, for tests of what a program did to the files
// it found.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace plat::test {

// Writes bytes to file, its folders made.
inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The file's bytes ("" when there is none).
inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace plat::test
