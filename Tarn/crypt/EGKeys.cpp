/*
 * Implements ElGamal encryption and Nyberg-Rueppel signatures over MD5 digests for keys stored as
 * DER lists of integers. Every operation gets a set of library cipher objects from the key's
 * CipherPool through TakeCiphers. The first use after the bytes change decodes and range-checks
 * the integers with DecodeGroup and builds a set; later uses reuse a set that was given back.
 * CopyKey and Create clear the pool before changing the bytes, and the private key also drops the
 * public key that GetPublicKey made. Library errors during an operation are caught, logged and
 * turned into an empty result, false, zero or null.
 */
#include "Tarn/crypt/EGKeys.h"

// Must come before the Crypto++ includes: MD5 lives in the library's Weak namespace, which is only
// declared when this macro is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/elgamal.h>
#include <cryptopp/md5.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/nr.h>

#include <algorithm>

#include "Tarn/crypt/CryptException.h"
#include "Tarn/crypt/KeyEncoding.h"
#include "Tarn/crypt/RandomPool.h"
#include "platform/bytes/ByteIO.h"

namespace TarnCrypt {

using CryptoPP::Integer;

namespace {

// Source names passed to CryptException and to the event log, one for each key class.
constexpr const char* kPublicSource = "Tarn\\crypt\\EGPublicKey";
constexpr const char* kPrivateSource = "Tarn\\crypt\\EGPrivateKey";
// Larger moduli are refused: a peer's key of tens of thousands of bits would cost minutes per use.
constexpr unsigned kMaxModulusBits = 4096;

// Writes the library's error to the event log (the exception logs itself when it dies).
void LogLibraryError(int line, const char* source, const char* text) { CryptException(kCryptLibraryCode, line, source, text); }

// The decoded integers of a key; x stays zero for a public key.
struct Group {
    Integer p, q, g, y, x;
};

// The integers of a key, checked to form a usable group: p odd and of bounded size, q positive,
// 1 < g < p, 0 < y < p and, for a private key, 0 < x < q.
Group DecodeGroup(const Bytes& bytes, bool withPrivate) {
    const std::vector<Integer> v = DecodeIntegers(bytes, withPrivate ? 5 : 4);
    // Worked example: p=7, q=3, g=2, y=4, x=2 passes every check below, while x=3 fails because x
    // must be below q.
    Group group{v[0], v[1], v[2], v[3], withPrivate ? v[4] : Integer::Zero()};
    const bool ok = group.p.IsOdd() && group.p > Integer(3) && group.p.BitCount() <= kMaxModulusBits &&
                    group.q.IsPositive() && group.q < group.p && group.g > Integer::One() && group.g < group.p &&
                    group.y.IsPositive() && group.y < group.p &&
                    (!withPrivate || (group.x.IsPositive() && group.x < group.q));
    if (!ok) throw CryptoPP::InvalidArgument("ElGamal key parameters out of range");
    return group;
}

// Only library exceptions are caught here, so a bad key prints a message naming the key type
// instead of throwing out of Dump.
void DumpGroup(std::ostream& out, const Bytes& bytes, bool withPrivate, const char* name) {
    try {
        const Group k = DecodeGroup(bytes, withPrivate);
        out << "(Len=" << bytes.size() << " P=" << k.p << " Q=" << k.q << " G=" << k.g << " Y=" << k.y;
        if (withPrivate) out << " X=" << k.x;
        out << ")";
    } catch (const CryptoPP::Exception& e) {
        out << "(" << name << " Exception: " << e.what() << ")";
    }
}

}  // namespace

// ---- EGPublicKey

struct EGPublicKey::Ciphers {
    // Both objects are built from the same p, q, g and y, so one set serves both Encrypt and
    // Verify.
    CryptoPP::ElGamal::Encryptor encryptor;
    CryptoPP::NR<CryptoPP::Weak::MD5>::Verifier verifier;
};

EGPublicKey::EGPublicKey() = default;
EGPublicKey::EGPublicKey(uint16_t length, const uint8_t* bytes) { CopyKey(length, bytes); }
// The length parameter is 16 bits, so longer input is refused rather than truncated; for example,
// 65537 bytes would otherwise be read as 1.
EGPublicKey::EGPublicKey(const Bytes& bytes) {
    if (bytes.size() > 0xFFFF) throw CryptException(kCryptBadCallCode, 90, kPublicSource, "Key too long.");
    CopyKey(static_cast<uint16_t>(bytes.size()), bytes.data());
}
// The pool cannot be copied, so the copy starts with an empty one and builds its own ciphers from
// the copied bytes.
EGPublicKey::EGPublicKey(const EGPublicKey& other) : PublicKey(other), ciphers_() {}
EGPublicKey::~EGPublicKey() = default;

EGPublicKey::EGPublicKey(const EGPrivateKey& privateKey) {
    try {
        const Group k = DecodeGroup(privateKey.GetKeyBytes(), true);
        // Drops x and keeps the public four integers, in the same order DecodeGroup reads.
        SetKeyBytes(EncodeIntegers({k.p, k.q, k.g, k.y}));
    } catch (const CryptoPP::Exception& e) {
        throw CryptException(kCryptLibraryCode, 105, kPublicSource, e.what());
    }
}

EGPublicKey& EGPublicKey::operator=(const EGPublicKey& other) {
    CryptKeyBase::operator=(other);
    return *this;
}

void EGPublicKey::CopyKey(uint16_t length, const uint8_t* bytes) {
    // Copying a key's own bytes onto itself returns early, so the pool and the bytes are left
    // untouched.
    if (bytes && bytes == GetKey()) return;
    ciphers_.Clear();
    CryptKeyBase::CopyKey(length, bytes);
}

void EGPublicKey::Dump(std::ostream& out) const { DumpGroup(out, GetKeyBytes(), false, "EGPublicKey"); }

CipherPool<EGPublicKey::Ciphers>::Lease EGPublicKey::TakeCiphers() {
    // This builder runs only when no free set is waiting. If DecodeGroup throws inside it, no
    // Lease is made, and the exception reaches the calling operation's catch block.
    return ciphers_.Take([this] {
        const Group k = DecodeGroup(GetKeyBytes(), false);
        auto ciphers = std::make_unique<Ciphers>();
        ciphers->encryptor.AccessKey().Initialize(k.p, k.q, k.g, k.y);
        ciphers->verifier.AccessKey().Initialize(k.p, k.q, k.g, k.y);
        return ciphers;
    });
}

Bytes EGPublicKey::Encrypt(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return {};
    try {
        // The Lease is held for the whole loop and gives the set back when it is destroyed, both
        // on return and while an exception unwinds.
        const auto ciphers = TakeCiphers();
        const size_t piece = ciphers->encryptor.FixedMaxPlaintextLength();
        const size_t block = ciphers->encryptor.FixedCiphertextLength();
        // Zero lengths would divide by zero in the count below.
        if (piece == 0 || block == 0) return {};
        // Worked example with a 512-bit key (block 128, piece 61): 300 bytes give (300+60)/61 = 5
        // blocks, 644 bytes in total, and the last piece holds 56 bytes.
        const size_t count = (length + piece - 1) / piece;
        // The block count must fit the u32 header word.
        if (count > 0xFFFFFFFFu) return {};
        Bytes out(4 + count * block);
        plat::StoreU32(out.data(), static_cast<uint32_t>(count));
        CryptoPP::RandomNumberGenerator& rng = GetRandomPool();
        for (size_t i = 0; i < count; ++i) {
            const size_t at = i * piece;
            // Each block draws fresh randomness, so the same text encrypts differently every time.
            ciphers->encryptor.Encrypt(rng, bytes + at, std::min(piece, length - at), out.data() + 4 + i * block);
        }
        return out;
    } catch (const CryptoPP::Exception& e) {
        LogLibraryError(160, kPublicSource, e.what());
        return {};
    }
}

size_t EGPublicKey::SignatureLength() {
    try {
        // The temporary Lease lives until the end of this statement, so the set goes back to the
        // pool right after the length is read. A malformed key throws while the set is built,
        // which gives 0.
        return TakeCiphers()->verifier.SignatureLength();
    } catch (const CryptoPP::Exception& e) {
        LogLibraryError(170, kPublicSource, e.what());
        return 0;
    }
}

bool EGPublicKey::Verify(const uint8_t* signature, size_t signatureLength, const uint8_t* bytes, size_t length) {
    if (!signature || !bytes || length == 0) return false;
    try {
        const auto ciphers = TakeCiphers();
        // NR signatures have one fixed length per key, so any other length is refused without
        // calling the library.
        if (signatureLength != ciphers->verifier.SignatureLength()) return false;
        return ciphers->verifier.VerifyMessage(bytes, length, signature, signatureLength);
    } catch (const CryptoPP::Exception& e) {
        LogLibraryError(190, kPublicSource, e.what());
        return false;
    }
}

// ---- EGPrivateKey

struct EGPrivateKey::Ciphers {
    CryptoPP::ElGamal::Decryptor decryptor;
    CryptoPP::NR<CryptoPP::Weak::MD5>::Signer signer;
};

EGPrivateKey::EGPrivateKey() = default;
EGPrivateKey::EGPrivateKey(uint16_t length, const uint8_t* bytes) { CopyKey(length, bytes); }
EGPrivateKey::EGPrivateKey(const Bytes& bytes) {
    if (bytes.size() > 0xFFFF) throw CryptException(kCryptBadCallCode, 90, kPrivateSource, "Key too long.");
    CopyKey(static_cast<uint16_t>(bytes.size()), bytes.data());
}
EGPrivateKey::EGPrivateKey(const EGPrivateKey& other) : PrivateKey(other), ciphers_() {}
EGPrivateKey::~EGPrivateKey() = default;

EGPrivateKey& EGPrivateKey::operator=(const EGPrivateKey& other) {
    CryptKeyBase::operator=(other);
    return *this;
}

// Clears the cipher sets first, then drops the derived public key under its own lock; any pointer
// returned earlier by GetPublicKey is dead after this.
void EGPrivateKey::ForgetDerived() {
    ciphers_.Clear();
    std::lock_guard<std::mutex> hold(derivedLock_);
    derived_.reset();
}

void EGPrivateKey::CopyKey(uint16_t length, const uint8_t* bytes) {
    if (bytes && bytes == GetKey()) return;
    ForgetDerived();
    CryptKeyBase::CopyKey(length, bytes);
}

void EGPrivateKey::Create(uint16_t length) {
    // Runs before generation, so even if generation throws, the caches are gone and get rebuilt
    // from whatever bytes remain.
    ForgetDerived();
    const unsigned bytes = length ? length : 8;
    if (bytes < kMinModulusBytes)
        throw CryptException(kCryptBadCallCode, 240, kPrivateSource, "Key length too short in EGPrivateKey::Create!");
    try {
        CryptoPP::ElGamalKeys::PrivateKey key;
        // Bytes become bits: Create(64) gives a 512-bit modulus.
        key.GenerateRandomWithKeySize(GetRandomPool(), bytes * 8);
        const auto& group = key.GetGroupParameters();
        const Integer& p = group.GetModulus();
        const Integer& g = group.GetSubgroupGenerator();
        const Integer& x = key.GetPrivateExponent();
        // y = g^x mod p is computed here and stored with the rest, in the order p, q, g, y, x that
        // DecodeGroup expects.
        SetKeyBytes(EncodeIntegers({p, group.GetSubgroupOrder(), g, a_exp_b_mod_c(g, x, p), x}));
    } catch (const CryptoPP::Exception& e) {
        throw CryptException(kCryptLibraryCode, 255, kPrivateSource, e.what());
    }
}

void EGPrivateKey::Dump(std::ostream& out) const { DumpGroup(out, GetKeyBytes(), true, "EGPrivateKey"); }

CipherPool<EGPrivateKey::Ciphers>::Lease EGPrivateKey::TakeCiphers() {
    return ciphers_.Take([this] {
        const Group k = DecodeGroup(GetKeyBytes(), true);
        auto ciphers = std::make_unique<Ciphers>();
        // The private side is initialised with x where the public side uses y.
        ciphers->decryptor.AccessKey().Initialize(k.p, k.q, k.g, k.x);
        ciphers->signer.AccessKey().Initialize(k.p, k.q, k.g, k.x);
        return ciphers;
    });
}

EGPublicKey* EGPrivateKey::GetPublicKey() {
    try {
        // Made once, under the lock: every thread gets the same key, which lives as long as the bytes.
        std::lock_guard<std::mutex> hold(derivedLock_);
        // Made on the first call only; later calls return the same object until ForgetDerived
        // resets it.
        if (!derived_) {
            const Group k = DecodeGroup(GetKeyBytes(), true);
            derived_ = std::make_unique<EGPublicKey>(EncodeIntegers({k.p, k.q, k.g, k.y}));
        }
        return derived_.get();
    } catch (const CryptoPP::Exception& e) {
        LogLibraryError(285, kPrivateSource, e.what());
        return nullptr;
    }
}

size_t EGPrivateKey::EncryptedLength(size_t plainLength) {
    try {
        const auto ciphers = TakeCiphers();
        const size_t piece = ciphers->decryptor.FixedMaxPlaintextLength();
        if (piece == 0) return 0;
        // Uses the private side's lengths, which the round-trip test checks against what the
        // public key's Encrypt produces. Worked example with a 1024-bit key (block 256, piece
        // 125): 126 bytes give 4 + 2*256 = 516.
        return 4 + (plainLength + piece - 1) / piece * ciphers->decryptor.FixedCiphertextLength();
    } catch (const CryptoPP::Exception& e) {
        LogLibraryError(300, kPrivateSource, e.what());
        return 0;
    }
}

Bytes EGPrivateKey::Decrypt(const uint8_t* bytes, size_t length) {
    // Four bytes or fewer cannot hold even one block after the count word.
    if (!bytes || length <= 4) return {};
    try {
        const auto ciphers = TakeCiphers();
        const size_t block = ciphers->decryptor.FixedCiphertextLength();
        const size_t piece = ciphers->decryptor.FixedMaxPlaintextLength();
        const uint64_t count = plat::LoadU32(bytes);
        // Checked in 64 bits: a block count chosen to wrap a 32-bit product must not pass.
        if (block == 0 || count * block != length - 4) return {};
        Bytes out;
        // After the check above, count*piece is bounded by the real input, and it is an upper
        // bound on the output.
        out.reserve(static_cast<size_t>(count) * piece);
        Bytes plain(piece);
        CryptoPP::RandomNumberGenerator& rng = GetRandomPool();
        for (uint64_t i = 0; i < count; ++i) {
            const CryptoPP::DecodingResult r =
                ciphers->decryptor.Decrypt(rng, bytes + 4 + i * block, block, plain.data());
            // One block that does not decrypt empties the whole result.
            if (!r.isValidCoding) return {};
            // Only messageLength bytes of each block's plaintext are kept; for the last piece this
            // can be fewer than piece.
            out.insert(out.end(), plain.begin(), plain.begin() + r.messageLength);
        }
        return out;
    } catch (const CryptoPP::Exception& e) {
        LogLibraryError(310, kPrivateSource, e.what());
        return {};
    }
}

Bytes EGPrivateKey::Sign(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return {};
    try {
        const auto ciphers = TakeCiphers();
        Bytes signature(ciphers->signer.MaxSignatureLength());
        // The buffer is sized for the largest signature, then trimmed to the length SignMessage
        // reports.
        signature.resize(ciphers->signer.SignMessage(GetRandomPool(), bytes, length, signature.data()));
        return signature;
    } catch (const CryptoPP::Exception& e) {
        LogLibraryError(325, kPrivateSource, e.what());
        return {};
    }
}

}  // namespace TarnCrypt
