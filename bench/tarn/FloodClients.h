#pragma once
// Clients that flood the tarn-server program with requests, for the memory and
// siege benchmarks.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Tarn/msg/Dir/SMsgDirG2Query.h"
#include "Tarn/msg/Messages.h"
#include "bench/tarn/TarnServerProgram.h"
#include "tools/tarn-server/ServerFraming.h"

namespace tarnbench {

inline std::vector<uint8_t> Packed(TarnMsg::BaseMessage &message) {
  const uint8_t *at = message.Pack();
  return std::vector<uint8_t>(at, at + message.GetDataLen());
}

// The i-th distinct two-byte name: no two of a request are equal, so the server
// keeps every one.
inline std::string TwoByteName(size_t i) {
  return {static_cast<char>(1 + i / 255), static_cast<char>(1 + i % 255)};
}

// A listing of a directory with every field, asking for as many distinct
// two-byte data types as fit in `bytes`.
inline std::vector<uint8_t> ListingOfAtMost(size_t bytes) {
  TarnMsg::SMsgDirG2GetEntity listing(false, true);
  listing.SetPath(u"/Gravelon/Dir_1");
  listing.SetFieldMask(0x07030F72);
  const size_t bare = Packed(listing).size();
  const size_t types = bytes > bare
                           ? (bytes - bare) / 3
                           : 0; // a length byte and two characters each
  for (size_t i = 0; i < types; ++i)
    listing.AddRequestedType(TwoByteName(i));
  return Packed(listing);
}

// Sends the requests in turn and reads every reply, until stopped; a connection
// the server ends is made again, and with `reconnectEach` every connection is
// ended and made again after each reply. `listings`: the replies come in parts,
// up to the one marked last. Counts the requests answered.
inline void Flood(const std::string &source, uint16_t port,
                  const std::vector<std::vector<uint8_t>> &requests,
                  bool listings, bool reconnectEach,
                  const std::atomic<bool> &stop, std::atomic<long> &answered) {
  const tarnserver::ConnectionPolicy wait{.idleTimeoutMs = 30000,
                                          .readTimeoutMs = 30000};
  int handle = -1;
  for (size_t turn = 0; !stop; ++turn) {
    if (handle < 0)
      handle = ConnectFromWithin(source, port, 10000);
    if (handle < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    bool ok = tarnserver::WriteFramed(handle, requests[turn % requests.size()]);
    for (std::vector<uint8_t> reply; ok;) {
      ok = tarnserver::ReadFramed(handle, reply, wait) && reply.size() >= 4;
      // A listing comes in parts: the high bit of the sequence byte marks the
      // last.
      if (!ok || !listings ||
          reply[3] != TarnMsg::SMsgDirG2MultiEntityReply::kType ||
          (reply.size() > 7 && (reply[7] & 0x80)))
        break;
    }
    if (ok)
      ++answered;
    if (!ok || reconnectEach) {
      ::close(handle);
      handle = -1;
    }
  }
  if (handle >= 0)
    ::close(handle);
}

} // namespace tarnbench
