/*
 * Loads the servers' four private keys from DER files and signs the key block and certificates
 * with them. Load reads the files in a fixed order and stops at the first failure, so *error names
 * that file. MakeBlock dereferences the public keys of auth1 and auth2, so it relies on a
 * successful Load.
 */
#include "tools/tarn-server/ServerKeys.h"

#include <fstream>
#include <iterator>

#include "platform/fs/FileProblem.h"

namespace tarnserver {

namespace {

bool LoadKey(const std::string& path, TarnCrypt::EGPrivateKey& key, std::string* error) {
    // Checking readability first lets the error say why the file is unusable, not only that it
    // holds no key.
    if (std::string why = plat::WhyNotAReadableFile(path); !why.empty()) {
        if (error) *error = path + " " + why;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const TarnCrypt::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // CopyKey takes a 16-bit length, so an empty file or one over 65535 bytes is rejected before
    // it is called.
    bool ok = !bytes.empty() && bytes.size() <= 0xFFFF;
    try {
        if (ok) key.CopyKey(static_cast<uint16_t>(bytes.size()), bytes.data());
    } catch (...) {
        ok = false;
    }
    // A key counts as loaded only when a public key can be taken from it.
    ok = ok && key.GetPublicKey() != nullptr;
    if (!ok && error) *error = path + " is not a private key as tarn-testkeys writes it";
    return ok;
}

}  // namespace

bool ServerKeys::Load(const std::string& folder, std::string* error) {
    // The && chain stops at the first file that fails.
    return LoadKey(folder + "/verifier.der", verifier, error) && LoadKey(folder + "/authserver1.der", auth1, error) &&
           LoadKey(folder + "/authserver2.der", auth2, error) && LoadKey(folder + "/dirserver.der", directory, error);
}

TarnAuth::Auth1PublicKeyBlock ServerKeys::MakeBlock(uint32_t issue, uint32_t expire) {
    TarnAuth::Auth1PublicKeyBlock block;
    block.SetBlockId(kKeyBlockId);
    block.SetIssueTime(issue);
    block.SetExpireTime(expire);
    // The keys are added as auth1 and then auth2, and PackAndSign is called only after the ids,
    // times and both keys are set.
    block.AddKey(*auth1.GetPublicKey());
    block.AddKey(*auth2.GetPublicKey());
    block.PackAndSign(verifier);
    return block;
}

TarnAuth::Auth1Certificate ServerKeys::MakeCertificate(uint32_t userId, uint32_t communityId, uint16_t trustLevel,
                                                       const TarnCrypt::EGPublicKey& key, uint32_t issue,
                                                       uint32_t expire, TarnCrypt::EGPrivateKey& signer) {
    TarnAuth::Auth1Certificate certificate;
    certificate.SetUserId(userId);
    certificate.SetCommunityId(communityId);
    certificate.SetTrustLevel(trustLevel);
    certificate.SetPublicKey(key);
    certificate.SetIssueTime(issue);
    certificate.SetExpireTime(expire);
    certificate.PackAndSign(signer);
    return certificate;
}

}  // namespace tarnserver
