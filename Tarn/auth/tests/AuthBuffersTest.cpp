// Certificates and key blocks: layout, unpacking damaged buffers, signatures, periods and roles.
#include <sstream>

#include "Tarn/auth/CertificateCheck.h"
#include "Tarn/crypt/tests/CryptTestSupport.h"
#include "platform/bytes/ByteIO.h"

namespace TarnAuth::test {
namespace {

using TarnCrypt::test::LoadKeyFile;

// The default issue time for every certificate and block. kExpire lies 3600 seconds later, so a
// check at kIssue + 600 falls inside the period.
constexpr uint32_t kIssue = 1700000000;
constexpr uint32_t kExpire = kIssue + 3600;

// The verifier signs key blocks, and server1 and server2 are the keys a block lists. The user's
// public key goes into every certificate, and stranger signs certificates that no block lists.
class AuthBuffersTest : public TarnCrypt::test::CryptTest {
protected:
    EGPrivateKey verifier{LoadKeyFile("verifier.der")};
    EGPrivateKey server1{LoadKeyFile("authserver1.der")};
    EGPrivateKey server2{LoadKeyFile("authserver2.der")};
    EGPrivateKey user{LoadKeyFile("user1.der")};
    EGPrivateKey stranger{LoadKeyFile("user2.der")};

    // Keys are added as server1 then server2. The layout test reads the first key's length and
    // EncryptRawBuffer uses the first key, so this order matters.
    Auth1PublicKeyBlock MakeBlock() {
        Auth1PublicKeyBlock block;
        block.SetIssueTime(kIssue);
        block.SetExpireTime(kExpire);
        block.SetBlockId(7);
        block.AddKey(*server1.GetPublicKey());
        block.AddKey(*server2.GetPublicKey());
        EXPECT_TRUE(block.PackAndSign(verifier));
        return block;
    }

    // Only the signer, user id and issue time vary. The certified key is always the user's public
    // key, so whether a certificate verifies depends only on who signed it.
    Auth1Certificate MakeCertificate(EGPrivateKey& signer, uint32_t userId = 42, uint32_t issue = kIssue) {
        Auth1Certificate cert;
        cert.SetIssueTime(issue);
        cert.SetExpireTime(kExpire);
        cert.SetUserId(userId);
        cert.SetCommunityId(7);
        cert.SetTrustLevel(3);
        cert.SetPublicKey(*user.GetPublicKey());
        EXPECT_TRUE(cert.PackAndSign(signer));
        return cert;
    }
};

TEST_F(AuthBuffersTest, CertificateLayoutIsFieldByField) {
    const Auth1Certificate cert = MakeCertificate(server1);
    const Bytes& raw = cert.GetRawBuffer();
    const Bytes& key = user.GetPublicKey()->GetKeyBytes();
    // These are the expected fixed bytes before the key length, for the values MakeCertificate
    // sets. Any change to field order or widths in the packed certificate breaks this comparison.
    Bytes head = {0x01, 0x00, 0x00, 0xF1, 0x53, 0x65, 0x10, 0xFF, 0x53, 0x65,
                  0x2A, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x00};
    // The key length follows in two bytes, low byte first, at offsets 20 and 21, the same bytes
    // the damaged-buffer test overwrites.
    head.push_back(static_cast<uint8_t>(key.size()));
    head.push_back(static_cast<uint8_t>(key.size() >> 8));
    ASSERT_GT(raw.size(), head.size() + key.size());
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + head.size()), head);
    EXPECT_EQ(Bytes(raw.begin() + head.size(), raw.begin() + head.size() + key.size()), key);
    // The data length covers the header, the length word and the key but not the signature. The
    // signature fills the rest, exactly the signer's signature length.
    EXPECT_EQ(cert.GetDataLength(), head.size() + key.size());
    EXPECT_EQ(raw.size() - cert.GetDataLength(), server1.GetPublicKey()->SignatureLength());

    const Auth1Certificate back(raw);
    ASSERT_FALSE(back.IsEmpty());
    EXPECT_EQ(back.GetUserId(), 42u);
    EXPECT_EQ(back.GetCommunityId(), 7u);
    EXPECT_EQ(back.GetTrustLevel(), 3);
    EXPECT_EQ(back.GetIssueTime(), kIssue);
    EXPECT_EQ(back.GetExpireTime(), kExpire);
    EXPECT_EQ(back.GetPublicKey(), *user.GetPublicKey());
    EXPECT_EQ(back.Compare(cert), 0);
}

TEST_F(AuthBuffersTest, KeyBlockLayoutAndCopies) {
    const Auth1PublicKeyBlock block = MakeBlock();
    const Bytes& raw = block.GetRawBuffer();
    EXPECT_EQ(plat::LoadU16(raw.data() + 10), 7);
    EXPECT_EQ(plat::LoadU16(raw.data() + 12), 2);
    const uint16_t firstLength = plat::LoadU16(raw.data() + 14);
    EXPECT_EQ(firstLength, server1.GetPublicKey()->GetKeyLen());
    EXPECT_EQ(block.GetMinLength(false), block.GetDataLength());

    Auth1PublicKeyBlock back(raw);
    ASSERT_EQ(back.GetKeys().size(), 2u);
    EXPECT_EQ(back.GetKeys()[1], *server2.GetPublicKey());
    Auth1PublicKeyBlock copy = back;
    EXPECT_EQ(copy.Compare(block), 0);
    EXPECT_EQ(copy.GetRawBuffer(), raw);
}

TEST_F(AuthBuffersTest, DamagedBuffersDoNotUnpack) {
    const Bytes cert = MakeCertificate(server1).GetRawBuffer();
    const Bytes block = MakeBlock().GetRawBuffer();
    const uint16_t certData = Auth1Certificate(cert).GetDataLength();
    const uint16_t blockData = Auth1PublicKeyBlock(block).GetDataLength();

    EXPECT_TRUE(Auth1Certificate(cert.data(), certData).IsEmpty());  // no signature byte
    // One byte past the data length already unpacks, because unpacking needs only some signature
    // byte, not a whole signature. The prefix loops below rely on verification to reject such
    // short signatures.
    EXPECT_FALSE(Auth1Certificate(cert.data(), certData + 1u).IsEmpty());
    Bytes family2 = cert;
    // The first byte is the family, which Dump prints as Family=1. Family 2 is refused for
    // certificates and blocks alike.
    family2[0] = 2;
    EXPECT_TRUE(Auth1Certificate(family2).IsEmpty());
    Bytes blockFamily2 = block;
    blockFamily2[0] = 2;
    EXPECT_TRUE(Auth1PublicKeyBlock(blockFamily2).IsEmpty());
    Bytes threeKeys = block;
    threeKeys[12] = 3;  // announces 3, holds 2
    // The signature follows the keys, and its bytes differ from run to run (the signing is randomised):
    // one that began with a small length could be read as a third key. These make a length no third
    // key fits in.
    ASSERT_GT(threeKeys.size(), blockData + 2u);
    threeKeys[blockData] = 0xFF;
    threeKeys[blockData + 1] = 0xFF;
    EXPECT_TRUE(Auth1PublicKeyBlock(threeKeys).IsEmpty());
    Bytes zeroKey = cert;
    // A key length of 0 is refused, and 0xFFFF below is refused as longer than what follows in the
    // buffer.
    zeroKey[20] = 0;
    zeroKey[21] = 0;  // an empty key
    EXPECT_TRUE(Auth1Certificate(zeroKey).IsEmpty());
    Bytes hugeKey = cert;
    hugeKey[20] = 0xFF;
    hugeKey[21] = 0xFF;
    EXPECT_TRUE(Auth1Certificate(hugeKey).IsEmpty());
    // A null pointer with a non-zero length gives an empty certificate.
    EXPECT_TRUE(Auth1Certificate(nullptr, 40).IsEmpty());

    // Every prefix either fails to unpack or (cut inside the signature) fails to verify.
    Auth1PublicKeyBlock trusted = MakeBlock();
    // Cuts up to certData hold no signature byte and must stay empty. Longer cuts may unpack, as
    // certData + 1 does above, but their truncated signature must fail against the trusted block.
    for (size_t n = 0; n < cert.size(); ++n) {
        Auth1Certificate cut(cert.data(), n);
        EXPECT_TRUE(cut.IsEmpty() || (n > certData && !trusted.VerifyFamilyBuffer(cut))) << n;
    }
    for (size_t n = 0; n < block.size(); ++n) {
        Auth1PublicKeyBlock cut(block.data(), n);
        EXPECT_TRUE(cut.IsEmpty() || (n > blockData && !cut.Verify(*verifier.GetPublicKey()))) << n;
    }
}

TEST_F(AuthBuffersTest, SignaturesBindEveryByteToTheBlocksKeys) {
    Auth1PublicKeyBlock block = MakeBlock();
    EXPECT_TRUE(block.Verify(*verifier.GetPublicKey()));
    EXPECT_FALSE(block.Verify(*server1.GetPublicKey()));

    const Auth1Certificate bySecond = MakeCertificate(server2);
    // A certificate signed by the second listed key also verifies, so VerifyFamilyBuffer accepts
    // any of the block's keys, not only the first.
    EXPECT_TRUE(block.VerifyFamilyBuffer(bySecond));
    const Auth1Certificate byStranger = MakeCertificate(stranger);
    EXPECT_FALSE(block.VerifyFamilyBuffer(byStranger));

    const Bytes raw = MakeCertificate(server1).GetRawBuffer();
    // Flips bit 0x04 in bytes 0, 7, 14 and so on, reaching header, key and signature bytes. Each
    // changed buffer must either fail to unpack or fail to verify.
    for (size_t i = 0; i < raw.size(); i += 7) {
        Bytes changed = raw;
        changed[i] ^= 0x04;
        Auth1Certificate cert(changed);
        EXPECT_FALSE(!cert.IsEmpty() && block.VerifyFamilyBuffer(cert)) << i;
    }
    EXPECT_FALSE(block.VerifyFamilyBuffer(Auth1Certificate()));
    EXPECT_FALSE(Auth1PublicKeyBlock().VerifyFamilyBuffer(bySecond));
}

TEST_F(AuthBuffersTest, ChecksEnforcePeriodRoleAndSigner) {
    Auth1PublicKeyBlock block = MakeBlock();
    const uint32_t now = kIssue + 600;
    // User id 42 counts as a user, and kServerUserIdBase itself already counts as a server. The
    // expiry bound includes kClockSkew: kExpire + kClockSkew passes, and one second later fails.
    struct Case {
        const char* name;
        Auth1Certificate cert;
        uint32_t now;
        CertRole role;
        CertCheck expected;
    } cases[] = {
        {"user now", MakeCertificate(server1), now, CertRole::kUser, CertCheck::kOk},
        {"server now", MakeCertificate(server1, kServerUserIdBase + 1), now, CertRole::kServer, CertCheck::kOk},
        {"user as server", MakeCertificate(server1), now, CertRole::kServer, CertCheck::kWrongRole},
        {"server as user", MakeCertificate(server1, kServerUserIdBase), now, CertRole::kUser, CertCheck::kWrongRole},
        {"expired", MakeCertificate(server1), kExpire + kClockSkew + 1, CertRole::kUser, CertCheck::kExpired},
        {"within skew", MakeCertificate(server1), kExpire + kClockSkew, CertRole::kUser, CertCheck::kOk},
        {"not yet", MakeCertificate(server1), kIssue - kClockSkew - 1, CertRole::kUser, CertCheck::kNotYetValid},
        {"unknown signer", MakeCertificate(stranger), now, CertRole::kUser, CertCheck::kBadSignature},
        {"empty", Auth1Certificate(), now, CertRole::kUser, CertCheck::kEmpty},
    };
    // The failure message runs the check again to print the name of the result actually returned.
    for (const Case& c : cases)
        EXPECT_EQ(CheckCertificate(c.cert, block, c.now, c.role), c.expected)
            << c.name << ": " << CertCheckName(CheckCertificate(c.cert, block, c.now, c.role));

    EGPublicKey trusted(*verifier.GetPublicKey());
    EGPublicKey untrusted(*stranger.GetPublicKey());
    // The block check needs the verifier's key and the block's own period. A stranger's key gives
    // kBadSignature, and a time past kExpire + kClockSkew gives kExpired.
    EXPECT_EQ(CheckPublicKeyBlock(block, trusted, now), CertCheck::kOk);
    EXPECT_EQ(CheckPublicKeyBlock(block, untrusted, now), CertCheck::kBadSignature);
    EXPECT_EQ(CheckPublicKeyBlock(block, trusted, kExpire + kClockSkew + 1), CertCheck::kExpired);
}

TEST_F(AuthBuffersTest, CompareOrdersByFieldsInTurn) {
    const Auth1Certificate early = MakeCertificate(server1, 42, kIssue);
    const Auth1Certificate late = MakeCertificate(server1, 42, kIssue + 1);
    // Each pair differs in one field only: issue time for early and late, user id for early and
    // otherUser. The smaller value orders first.
    EXPECT_LT(early.Compare(late), 0);
    EXPECT_GT(late.Compare(early), 0);
    const Auth1Certificate otherUser = MakeCertificate(server1, 43);
    EXPECT_LT(early.Compare(otherUser), 0);
}

TEST_F(AuthBuffersTest, IssuingRefusesIncompleteFields) {
    Auth1Certificate noUser;
    noUser.SetCommunityId(1);
    noUser.SetPublicKey(*user.GetPublicKey());
    // A certificate without a user id and without times is refused and stays empty. A certificate
    // without a key and a block without keys are refused too.
    EXPECT_FALSE(noUser.PackAndSign(server1));
    EXPECT_TRUE(noUser.IsEmpty());
    Auth1Certificate noKey;
    noKey.SetUserId(1);
    noKey.SetCommunityId(1);
    EXPECT_FALSE(noKey.PackAndSign(server1));
    Auth1PublicKeyBlock noKeys;
    EXPECT_FALSE(noKeys.PackAndSign(verifier));
}

TEST_F(AuthBuffersTest, EncryptRawBufferUsesTheFirstKey) {
    Auth1PublicKeyBlock block = MakeBlock();
    const Bytes text = {1, 2, 3, 4};
    const Bytes sealed = block.EncryptRawBuffer(text.data(), text.size());
    // Only server1's private key opens the result, since server1 was added to the block first. A
    // default block with no keys gives an empty result.
    EXPECT_EQ(server1.Decrypt(sealed.data(), sealed.size()), text);
    EXPECT_TRUE(Auth1PublicKeyBlock().EncryptRawBuffer(text.data(), text.size()).empty());
}

TEST_F(AuthBuffersTest, DumpTexts) {
    const Auth1Certificate cert = MakeCertificate(server1);
    std::ostringstream out;
    cert.Dump(out);
    const std::string text = out.str();
    // rfind with start position 0 can only match at 0, so this checks that the dump begins with
    // this text.
    EXPECT_EQ(text.rfind("(AuthCert1 RawLen=" + std::to_string(cert.GetRawBuffer().size()) + " DataLen=", 0), 0u);
    EXPECT_NE(text.find("\n  Family=1\n  IssueTime="), std::string::npos);
    EXPECT_NE(text.find("  UserId=42 CommunityId=7 TrustLevel=3\n  PublicKey=(Len="), std::string::npos);
    EXPECT_EQ(text.back(), ')');

    std::ostringstream blockText;
    MakeBlock().Dump(blockText);
    EXPECT_NE(blockText.str().find("  BlockId=7 NumKeys=2\n    Key1=(Len="), std::string::npos);
    EXPECT_NE(blockText.str().find("\n    Key2=(Len="), std::string::npos);
}

}  // namespace
}  // namespace TarnAuth::test
