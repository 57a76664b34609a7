#pragma once
// The lists a directory request carries (requested data types, data objects, the directories of a
// count), measured against the store's limits from the request's bytes alone, before anything is built
// from them: a 16 kB request of two-byte types names thousands, and the sets the message classes make
// of them take fifty times the request's bytes. What the check keeps is bounded by the limits, not
// by the request.
#include <cstddef>
#include <cstdint>

namespace tarnserver {

struct ListsCheck {
    bool readable = true;    // false: the request ends inside a list, or before one
    bool overLimit = false;  // a list passes its limit
    // Where the request's first list begins, and how many lists it has from there: the request with
    // every list emptied is read to answer a refusal.
    size_t listsAt = 0;
    size_t lists = 0;
};

// `body` is a whole directory message of `type`, its five-byte header included. A list counts its
// distinct entries (by type, or by path and count mode), as the store answers them; data objects
// count what they cost as an entry's objects do, the first of equal types only.
ListsCheck CheckRequestLists(const uint8_t* body, size_t length, uint32_t type, size_t namesPerRequest,
                             size_t objectBytes);

}  // namespace tarnserver
