#include "tools/bikelab/tests/LabFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tools::labtest {
namespace {

namespace fs = std::filesystem;

fs::path FolderPath() { return fs::path(GRAVELON_BINARY_DIR) / "tests" / ("bikelab_files_" + std::to_string(::getpid())); }

const fs::path& ProcessFolder() {
    static const fs::path folder = [] {
        fs::create_directories(FolderPath());
        return FolderPath();
    }();
    return folder;
}

// Removes the process's folder after the last test when all passed.
class FolderCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        if (!::testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code ec;
        fs::remove_all(FolderPath(), ec);
    }
};

// Registered before main runs the tests; gtest owns the environment from then on.
[[maybe_unused]] ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new FolderCleanup);

}  // namespace

std::string Own(const std::string& name) { return (ProcessFolder() / name).string(); }

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace tools::labtest
