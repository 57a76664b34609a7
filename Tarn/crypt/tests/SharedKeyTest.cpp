// One key object used by many threads at once, as a server's key or a shared key block is: each key
// builds its cipher objects on first use, and the library's objects keep scratch space even in
// operations that change nothing, so every thread must get whole objects of its own and right results.
// Each round starts with a key whose cipher objects are not built yet and releases all threads at once
// at its first use.
#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/crypt/BFSymmetricKey.h"
#include "Tarn/crypt/EGKeys.h"
#include "Tarn/crypt/tests/CryptTestSupport.h"

namespace TarnCrypt::test {
namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 40;

// Runs `use(thread)` on kThreads threads released together; the number of uses that went wrong.
int WrongUsesAtOnce(const std::function<bool(int)>& use) {
    std::latch start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            wrong += !use(t);
        });
    for (std::thread& thread : threads) thread.join();
    return wrong;
}

Bytes TextOf(int thread) { return ToBytes("session key " + std::to_string(thread)); }

struct SharedCase {
    const char* what;
    // Makes a key for the round and returns what each thread does with it (true: a right result).
    std::function<std::function<bool(int)>(const EGPrivateKey& owner)> round;
};

using SharedKeyTest = CryptTest;

TEST_F(SharedKeyTest, ManyThreadsUsingOneKeyAtOnceGetRightResults) {
    const EGPrivateKey server(LoadKeyFile("authserver1.der"));
    // What the server's key sealed before the rounds, with a copy used by one thread.
    EGPrivateKey sealer(server);
    std::vector<Bytes> sealed;
    for (int t = 0; t < kThreads; ++t) {
        const Bytes text = TextOf(t);
        sealed.push_back(sealer.GetPublicKey()->Encrypt(text.data(), text.size()));
    }
    const Bytes message = ToBytes("certificate body");
    const Bytes signature = sealer.Sign(message.data(), message.size());
    ASSERT_FALSE(signature.empty());

    // A result checked with a key of the thread's own, built apart from the shared one.
    auto opens = [&](const Bytes& out, const Bytes& text) {
        return EGPrivateKey(server).Decrypt(out.data(), out.size()) == text;
    };
    const SharedCase cases[] = {
        {"a public key encrypting",
         [&](const EGPrivateKey& owner) {
             auto key = std::make_shared<EGPublicKey>(owner);
             return std::function<bool(int)>([key, &opens](int t) {
                 const Bytes text = TextOf(t);
                 return opens(key->Encrypt(text.data(), text.size()), text);
             });
         }},
        {"a public key verifying",
         [&](const EGPrivateKey& owner) {
             auto key = std::make_shared<EGPublicKey>(owner);
             return std::function<bool(int)>([key, &message, &signature](int) {
                 return key->SignatureLength() == signature.size() &&
                        key->Verify(signature.data(), signature.size(), message.data(), message.size());
             });
         }},
        {"a private key decrypting",
         [&](const EGPrivateKey& owner) {
             auto key = std::make_shared<EGPrivateKey>(owner);
             return std::function<bool(int)>([key, &sealed](int t) {
                 return key->Decrypt(sealed[t].data(), sealed[t].size()) == TextOf(t);
             });
         }},
        {"a private key giving its public key and signing",
         [&](const EGPrivateKey& owner) {
             auto key = std::make_shared<EGPrivateKey>(owner);
             return std::function<bool(int)>([key, &message, &opens](int t) {
                 EGPublicKey* derived = key->GetPublicKey();
                 const Bytes ownSignature = key->Sign(message.data(), message.size());
                 const Bytes text = TextOf(t);
                 return derived &&
                        derived->Verify(ownSignature.data(), ownSignature.size(), message.data(), message.size()) &&
                        opens(derived->Encrypt(text.data(), text.size()), text);
             });
         }},
        {"a session key encrypting and decrypting",
         [&](const EGPrivateKey&) {
             auto key = std::make_shared<BFSymmetricKey>();
             key->Create(16);
             return std::function<bool(int)>([key](int t) {
                 const Bytes text = TextOf(t);
                 const Bytes out = key->Encrypt(text.data(), text.size());
                 BFSymmetricKey own(*key);
                 return own.Decrypt(out.data(), out.size()) == text && key->Decrypt(out.data(), out.size()) == text;
             });
         }},
    };
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.what);
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) wrong += WrongUsesAtOnce(c.round(server));
        EXPECT_EQ(wrong, 0) << "of " << kRounds * kThreads << " uses";
    }
}

}  // namespace
}  // namespace TarnCrypt::test
