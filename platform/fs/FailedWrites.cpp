/*
 * Keeps one process-wide list of failed writes, each a path paired with the words that report it,
 * with every call serialized by one mutex. FailedWrites copies the words out in list order.
 */
#include "platform/fs/FailedWrites.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace plat {
namespace {

std::mutex g_mutex;
std::vector<std::pair<std::string, std::string>> g_failed;  // path, what says it

auto Find(const std::string& path) {
    return std::find_if(g_failed.begin(), g_failed.end(), [&](const auto& f) { return f.first == path; });
}

}  // namespace

void NoteWriteFailed(const std::string& path, const std::string& what) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A repeat failure only replaces the words, so each path has one entry that keeps its
    // first-failure position.
    if (auto at = Find(path); at != g_failed.end()) at->second = what;
    else g_failed.emplace_back(path, what);
}

void NoteWriteDone(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (auto at = Find(path); at != g_failed.end()) g_failed.erase(at);
}

std::vector<std::string> FailedWrites() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> said;
    for (const auto& f : g_failed) said.push_back(f.second);
    return said;
}

}  // namespace plat
