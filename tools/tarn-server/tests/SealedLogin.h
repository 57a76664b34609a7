#pragma once
// A login request as a player's game makes it, sealed with the servers' published key: for the tests
// and benchmarks that log in to the tarn-server program.
#include <string>

#include "Tarn/crypt/BFSymmetricKey.h"
#include "Tarn/identity/LoginMessages.h"
#include "tools/tarn-server/ServerKeys.h"

namespace tarnserver {

// Not safe on several threads at once with the same keys: their random numbers are made one at a time.
inline TarnIdentity::Bytes SealedLogin(ServerKeys& keys, const std::u16string& user, const std::u16string& password) {
    TarnCrypt::BFSymmetricKey session;
    session.Create(16);
    TarnIdentity::LoginData data;
    data.blockId = kKeyBlockId;
    data.user = user;
    data.password = password;
    const TarnIdentity::Bytes plain = TarnIdentity::PackLoginData(data);
    TarnIdentity::LoginRequest request;
    request.blockId = kKeyBlockId;
    request.encryptedKey = keys.auth1.GetPublicKey()->Encrypt(session.GetKey(), session.GetKeyLen());
    request.encryptedData = session.Encrypt(plain.data(), plain.size());
    return TarnIdentity::PackLoginRequest(request);
}

}  // namespace tarnserver
