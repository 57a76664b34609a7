#pragma once
// An accounts file for the tarn-server program, as its --accounts switch reads it: `count` accounts,
// user0:pass0 to user<count-1>:pass<count-1>, in a folder of its own below the system's temporary
// folder, removed at the end. For the tests and benchmarks that start the program with many accounts.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tarnserver {

class AccountsFile {
public:
    explicit AccountsFile(int count) {
        std::string folder = (std::filesystem::temp_directory_path() / "tarn-server-accounts-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) return;
        folder_ = folder;
        path_ = folder + "/accounts.txt";
        std::ofstream out(path_);
        out << "# userN:passN\n";
        for (int i = 0; i < count; ++i) out << "user" << i << ":pass" << i << "\n";
        if (!out) path_.clear();
    }
    ~AccountsFile() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    AccountsFile(const AccountsFile&) = delete;
    AccountsFile& operator=(const AccountsFile&) = delete;
    // Empty when the file could not be written.
    const std::string& Path() const { return path_; }

private:
    std::string folder_, path_;
};

}  // namespace tarnserver
