#include "platform/fs/LinkedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace plat {
namespace {

// As many links as the system itself follows in one name before it gives up.
constexpr int kMostLinks = 40;

std::string FolderPartOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The text of the link at path, or empty with errno set.
std::string LinkText(const std::string& path) {
    std::vector<char> text(256);
    for (;;) {
        const ssize_t got = ::readlink(path.c_str(), text.data(), text.size());
        if (got < 0) return {};
        if (static_cast<size_t>(got) < text.size()) return std::string(text.data(), static_cast<size_t>(got));
        text.resize(text.size() * 2);
    }
}

}  // namespace

std::string LinkedFile(const std::string& name, std::string* cause) {
    std::string file = name;
    std::string lastLinkText;
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) {
            if (hops == 0) return name;  // nothing there, or the folder decides: the write says which
            if (errno == ENOENT || errno == ENOTDIR) {
                *cause = "is a link to " + lastLinkText + ", which does not exist";
            } else {
                *cause = "is a link to " + lastLinkText + ", which cannot be looked at: " + std::strerror(errno);
            }
            return {};
        }
        if (!S_ISLNK(st.st_mode)) return file;
        lastLinkText = LinkText(file);
        if (lastLinkText.empty()) {
            *cause = std::string("is a link that cannot be read: ") + std::strerror(errno);
            return {};
        }
        // A relative link is taken from the folder the link stands in.
        file = lastLinkText.front() == '/' ? lastLinkText : FolderPartOf(file) + lastLinkText;
    }
    *cause = "is a link in a loop or a chain of more than " + std::to_string(kMostLinks) + " links";
    return {};
}

}  // namespace plat
