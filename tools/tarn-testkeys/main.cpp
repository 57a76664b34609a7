// Makes the online library's test key set as DER files: for each role a private key
// (<name>.der, SEQUENCE { p, q, g, y, x }) and its public key (<name>.pub.der, SEQUENCE { p, q, g, y }).
//   tarn-testkeys <output folder>   (made when missing)
// The verifier key is 1024 bits, the others 512 bits so that tests stay fast. These keys are for tests
// only: they are published with the sources.
#include <cstdio>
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
    // Every end by a signal says so and leaves the keys as they were: the signals to end are held from
    // the first step, and looked for between the steps.
    tools::HoldEndingSignalsToTheEnd();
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
    // The keys are a set: each is written beside its place before any takes it, so a failed write (a
    // full disk) or a signal to end leaves the folder's keys as they were, all of them, and the folders
    // made for them are removed again. Each goes through a new temporary file of its own: a link
    // standing at a key's name is replaced, never written through.
    tools::AllOrNothingFiles keys(plat::AtALink::ReplaceTheLink);
    std::string error, notPutBack;
    const auto failed = [&keys, &error, &notPutBack] {
        std::fprintf(stderr, "tarn-testkeys: %s%s\n", error.c_str(),
                     notPutBack.empty() ? " (no key was written)" : ("; " + notPutBack).c_str());
        return keys.EndedBySignal() ? 128 + keys.EndedBySignal() : 1;
    };
    if (!keys.MakeFolder(folder, &error)) return failed();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        error = "cannot make the folder " + folder + ": a file of that name is in the way";
        return failed();
    }
    // Every key is made before any is written; a signal is looked for after each.
    std::vector<std::pair<std::string, TarnCrypt::Bytes>> files;
    try {
        for (const Role& role : kRoles) {
            TarnCrypt::EGPrivateKey key;
            key.Create(role.bytes);
            const TarnCrypt::EGPublicKey pub(key);
            const std::string base = folder + "/" + role.name;
            files.emplace_back(base + ".der", key.GetKeyBytes());
            files.emplace_back(base + ".pub.der", pub.GetKeyBytes());
            if (const int signal = tools::EndingSignalCame()) {
                std::fprintf(stderr, "tarn-testkeys: ended by %s (no key was written)\n", tools::SignalName(signal).c_str());
                return 128 + signal;
            }
        }
    } catch (TarnCrypt::CryptException& e) {
        e.SetLogged(false);
        error = e.what();
        if (const int signal = tools::EndingSignalCame()) error = "ended by " + tools::SignalName(signal);
        std::fprintf(stderr, "tarn-testkeys: %s (no key was written)\n", error.c_str());
        return tools::EndingSignalCame() ? 128 + tools::EndingSignalCame() : 1;
    }
    for (const auto& [path, bytes] : files)
        if (!keys.Add(path, bytes, &error)) return failed();
    if (!keys.Commit(&error, &notPutBack)) return failed();
    // Whole: a signal that comes from here on ends nothing.
    for (const Role& role : kRoles) std::printf("%s: %u-bit modulus\n", role.name, role.bytes * 8u);
    return 0;
}
