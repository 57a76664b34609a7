// Makes the online library's test key set as DER files: for each role a private key
// (<name>.der, SEQUENCE { p, q, g, y, x }) and its public key (<name>.pub.der, SEQUENCE { p, q, g, y }).
//   tarn-testkeys <output folder>   (made when missing)
// The verifier key is 1024 bits, the others 512 bits so that tests stay fast. These keys are for tests
// only: they are published with the sources.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tarn/crypt/CryptException.h"
#include "tools/ToolHelp.h"
#include "Tarn/crypt/EGKeys.h"

namespace {

struct Role {
    const char* name;
    uint16_t bytes;
};
constexpr Role kRoles[] = {
    {"verifier", 128}, {"authserver1", 64}, {"authserver2", 64}, {"user1", 64}, {"user2", 64}, {"dirserver", 64},
};

bool WriteFile(const std::string& path, const TarnCrypt::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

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
    try {
        for (const Role& role : kRoles) {
            TarnCrypt::EGPrivateKey key;
            key.Create(role.bytes);
            const TarnCrypt::EGPublicKey pub(key);
            const std::string base = folder + "/" + role.name;
            if (!WriteFile(base + ".der", key.GetKeyBytes()) || !WriteFile(base + ".pub.der", pub.GetKeyBytes())) {
                std::fprintf(stderr, "tarn-testkeys: cannot write %s: %s\n", base.c_str(), std::strerror(errno));
                return 1;
            }
            std::printf("%s: %u-bit modulus\n", role.name, role.bytes * 8u);
        }
    } catch (TarnCrypt::CryptException& e) {
        e.SetLogged(false);
        std::fprintf(stderr, "tarn-testkeys: %s\n", e.what());
        return 1;
    }
    return 0;
}
