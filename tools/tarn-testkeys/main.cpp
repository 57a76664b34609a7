// Makes the online library's test key set as DER files: for each role a private key
// (<name>.der, SEQUENCE { p, q, g, y, x }) and its public key (<name>.pub.der, SEQUENCE { p, q, g, y }).
//   tarn-testkeys <output folder>   (made when missing)
// The verifier key is 1024 bits, the others 512 bits so that tests stay fast. These keys are for tests
// only: they are published with the sources.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Tarn/crypt/CryptException.h"
#include "tools/ToolHelp.h"
#include "Tarn/crypt/EGKeys.h"
#include "tools/packtool/AllOrNothing.h"

namespace {

struct Role {
    const char* name;
    uint16_t bytes;
};
constexpr Role kRoles[] = {
    {"verifier", 128}, {"authserver1", 64}, {"authserver2", 64}, {"user1", 64}, {"user2", 64}, {"dirserver", 64},
};

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: tarn-testkeys <output folder>\n";
    if (tools::AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "tarn-testkeys: cannot make the folder %s: %s\n", folder.c_str(),
                     made ? made.message().c_str() : "a file of that name is in the way");
        return 1;
    }
    // Every key is made before any is written.
    std::vector<std::pair<std::string, TarnCrypt::Bytes>> files;
    try {
        for (const Role& role : kRoles) {
            TarnCrypt::EGPrivateKey key;
            key.Create(role.bytes);
            const TarnCrypt::EGPublicKey pub(key);
            const std::string base = folder + "/" + role.name;
            files.emplace_back(base + ".der", key.GetKeyBytes());
            files.emplace_back(base + ".pub.der", pub.GetKeyBytes());
        }
    } catch (TarnCrypt::CryptException& e) {
        e.SetLogged(false);
        std::fprintf(stderr, "tarn-testkeys: %s (no key was written)\n", e.what());
        return 1;
    }
    // The keys are a set: each is written beside its place before any takes it, so a failed write (a
    // full disk) or a signal to end leaves the folder's keys as they were, all of them. Each goes
    // through a new temporary file of its own: a link standing at a key's name is replaced, never
    // written through.
    tools::AllOrNothingFiles keys(plat::AtALink::ReplaceTheLink);
    std::string error, notPutBack;
    bool ready = true;
    for (const auto& [path, bytes] : files)
        ready = ready && keys.Add(path, bytes, &error);
    if (!ready || !keys.Commit(&error, &notPutBack)) {
        std::fprintf(stderr, "tarn-testkeys: %s%s\n", error.c_str(),
                     notPutBack.empty() ? " (no key was written)" : ("; " + notPutBack).c_str());
        return keys.EndedBySignal() ? 128 + keys.EndedBySignal() : 1;
    }
    for (const Role& role : kRoles) std::printf("%s: %u-bit modulus\n", role.name, role.bytes * 8u);
    return 0;
}
