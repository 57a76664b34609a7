/*
 * Encrypts each message with Blowfish in CBC mode as a 4-byte length word followed by the
 * plaintext, with PKCS padding, and always restarts from the fixed kBlowfishIV. Cipher pairs are
 * built from the key bytes on demand and leased from a pool, so one key can serve several threads.
 * CopyKey and Create clear that pool before they replace the key. Library errors make Encrypt and
 * Decrypt return empty and make Create throw a CryptException.
 */
#include "Tarn/crypt/BFSymmetricKey.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "Tarn/crypt/CryptException.h"
#include "Tarn/crypt/RandomPool.h"
#include "platform/bytes/ByteIO.h"

namespace TarnCrypt {

namespace {
constexpr const char* kSource = "Tarn\\crypt\\BFSymmetricKey";

// The head goes through the same filter before the bytes, so both form one CBC stream. At
// MessageEnd the padding is added, or on decryption checked and removed, and bad padding throws
// there.
Bytes RunFilter(CryptoPP::StreamTransformation& mode, const uint8_t* head, size_t headLength, const uint8_t* bytes,
                size_t length) {
    std::string out;
    CryptoPP::StreamTransformationFilter filter(mode, new CryptoPP::StringSink(out),
                                                CryptoPP::StreamTransformationFilter::PKCS_PADDING);
    if (headLength) filter.Put(head, headLength);
    filter.Put(bytes, length);
    filter.MessageEnd();
    return Bytes(out.begin(), out.end());
}
}  // namespace

const uint8_t kBlowfishIV[8] = {0x54, 0x61, 0x72, 0x6E, 0x42, 0x46, 0x49, 0x56};

struct BFSymmetricKey::Ciphers {
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption encryption;
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption decryption;
};

BFSymmetricKey::BFSymmetricKey() = default;
BFSymmetricKey::BFSymmetricKey(uint16_t length, const uint8_t* bytes) { CopyKey(length, bytes); }
// The copy gets a fresh, empty pool; its ciphers are built later from the copied key bytes.
BFSymmetricKey::BFSymmetricKey(const BFSymmetricKey& other) : SymmetricKey(other), ciphers_() {}
BFSymmetricKey::~BFSymmetricKey() = default;

BFSymmetricKey& BFSymmetricKey::operator=(const BFSymmetricKey& other) {
    CryptKeyBase::operator=(other);
    return *this;
}

void BFSymmetricKey::CopyKey(uint16_t length, const uint8_t* bytes) {
    // Passing the key's own bytes changes nothing, so the pooled ciphers are kept.
    if (bytes && bytes == GetKey()) return;
    ciphers_.Clear();
    CryptKeyBase::CopyKey(length, bytes);
}

void BFSymmetricKey::Create(uint16_t length) {
    ciphers_.Clear();
    Bytes key(length ? length : 8);
    try {
        GetRandomBlock(key.data(), key.size());
    } catch (const CryptoPP::Exception& e) {
        // Library failures surface as CryptException, and the old key stays because SetKeyBytes is
        // not reached.
        throw CryptException(kCryptLibraryCode, 60, kSource, e.what());
    }
    SetKeyBytes(std::move(key));
}

CipherPool<BFSymmetricKey::Ciphers>::Lease BFSymmetricKey::TakeCiphers() {
    return ciphers_.Take([this] {
        auto ciphers = std::make_unique<Ciphers>();
        // Both directions are keyed, so one lease serves either Encrypt or Decrypt.
        ciphers->encryption.SetKeyWithIV(GetKey(), GetKeyLen(), kBlowfishIV, sizeof kBlowfishIV);
        ciphers->decryption.SetKeyWithIV(GetKey(), GetKeyLen(), kBlowfishIV, sizeof kBlowfishIV);
        return ciphers;
    });
}

Bytes BFSymmetricKey::Encrypt(const uint8_t* bytes, size_t length) {
    // The length must fit the 4-byte length word. For example, 4 plain bytes become 8 with the
    // word and, being block-aligned, gain a full 8-byte pad, giving 16.
    if (!bytes || length == 0 || length > 0xFFFFFFFFu) return {};
    try {
        const auto ciphers = TakeCiphers();
        // Needed because a pooled cipher keeps the chaining state of whatever message it last
        // handled.
        ciphers->encryption.Resynchronize(kBlowfishIV, sizeof kBlowfishIV);  // every message starts afresh
        uint8_t head[4];
        plat::StoreU32(head, static_cast<uint32_t>(length));
        return RunFilter(ciphers->encryption, head, sizeof head, bytes, length);
    } catch (const CryptoPP::Exception& e) {
        CryptException(kCryptLibraryCode, 90, kSource, e.what());
        return {};
    }
}

Bytes BFSymmetricKey::Decrypt(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return {};
    try {
        const auto ciphers = TakeCiphers();
        ciphers->decryption.Resynchronize(kBlowfishIV, sizeof kBlowfishIV);
        Bytes plain = RunFilter(ciphers->decryption, nullptr, 0, bytes, length);
        if (plain.size() < 4) return {};
        const uint32_t inner = plat::LoadU32(plain.data());
        // For example, 16 decrypted bytes allow an inner length of at most 12.
        if (inner > plain.size() - 4) return {};
        return Bytes(plain.begin() + 4, plain.begin() + 4 + inner);
    } catch (const CryptoPP::Exception& e) {
        CryptException(kCryptLibraryCode, 110, kSource, e.what());
        return {};
    }
}

}  // namespace TarnCrypt
