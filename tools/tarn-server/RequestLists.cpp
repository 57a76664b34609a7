#include "tools/tarn-server/RequestLists.h"

#include <set>
#include <string_view>
#include <utility>

#include "tools/tarn-server/DirectoryStore.h"

namespace tarnserver {

namespace {

constexpr size_t kHeaderBytes = 5;

// Reads a request's fields in place; past the end it stops and reads zeros.
class Fields {
public:
    Fields(const uint8_t* body, size_t length) : body_(body), length_(length) {}
    bool Ok() const { return ok_; }
    size_t At() const { return at_; }
    std::string_view Bytes(size_t count) {
        if (!ok_ || count > length_ - at_) {
            ok_ = false;
            return {};
        }
        const std::string_view bytes(reinterpret_cast<const char*>(body_ + at_), count);
        at_ += count;
        return bytes;
    }
    uint32_t Byte() {
        const std::string_view bytes = Bytes(1);
        return ok_ ? static_cast<uint8_t>(bytes[0]) : 0;
    }
    uint32_t Short() {
        const std::string_view bytes = Bytes(2);
        return ok_ ? static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 : 0;
    }
    std::string_view Bytes8() { return Bytes(Byte()); }
    std::string_view Bytes16() { return Bytes(Short()); }
    std::string_view WideText() { return Bytes(2 * size_t{Short()}); }
    void ServiceKey() {
        WideText();
        WideText();
        Bytes8();
    }

private:
    const uint8_t* body_;
    size_t length_;
    size_t at_ = kHeaderBytes;
    bool ok_ = true;
};

// A list of types: whether its distinct types stay within the limit. Stops at the first over it.
bool TypesWithin(Fields& fields, size_t limit) {
    std::set<std::string_view> seen;
    for (size_t count = fields.Short(), i = 0; i < count && fields.Ok(); ++i) {
        const std::string_view type = fields.Bytes8();
        if (fields.Ok() && seen.insert(type).second && seen.size() > limit) return false;
    }
    return true;
}

// A list of data objects: whether what its distinct objects cost stays within the limit.
bool ObjectsWithin(Fields& fields, size_t costLimit) {
    std::set<std::string_view> seen;
    size_t cost = 0;
    for (size_t count = fields.Short(), i = 0; i < count && fields.Ok(); ++i) {
        const std::string_view type = fields.Bytes8();
        const std::string_view data = fields.Bytes16();
        if (!fields.Ok() || !seen.insert(type).second) continue;
        cost += kObjectOverhead + type.size() + data.size();
        if (cost > costLimit) return false;
    }
    return true;
}

// The paths and count modes of a count: whether the distinct ones stay within the limit.
bool CountsWithin(Fields& fields, size_t limit) {
    std::set<std::pair<std::string_view, uint32_t>> seen;
    for (size_t count = fields.Short(), i = 0; i < count && fields.Ok(); ++i) {
        const std::string_view path = fields.WideText();
        const uint32_t mode = fields.Short();
        const uint32_t kind = mode == 1 || mode == 2 ? mode : 0;
        if (fields.Ok() && seen.insert({path, kind}).second && seen.size() > limit) return false;
    }
    return true;
}

}  // namespace

ListsCheck CheckRequestLists(const uint8_t* body, size_t length, uint32_t type, size_t namesPerRequest,
                             size_t objectBytes) {
    ListsCheck check;
    if (length < kHeaderBytes) return check;
    Fields fields(body, length);
    bool within = true;
    switch (type) {
    case 102:  // get entity: of a directory, of a service; the odd forms ask for types
    case 103:
    case 104:
    case 105:
        fields.Bytes(4);                 // field mask
        if (type < 104) fields.Short();  // number
        if (type < 104) fields.WideText();
        else fields.ServiceKey();
        if (type & 1) {
            check.listsAt = fields.At();
            check.lists = 1;
            within = TypesWithin(fields, namesPerRequest);
        }
        break;
    case 109:  // find service, the form with data objects to find and types to return
        fields.Bytes(4 + 1 + 1 + 2);  // field mask, find mode and flags, number
        fields.ServiceKey();
        fields.WideText();  // display name
        check.listsAt = fields.At();
        check.lists = 2;
        within = ObjectsWithin(fields, objectBytes) && TypesWithin(fields, namesPerRequest);
        break;
    case 110:  // count entries
        check.listsAt = fields.At();
        check.lists = 1;
        within = CountsWithin(fields, namesPerRequest);
        break;
    case 203:  // add service with data objects
        fields.Byte();
        fields.ServiceKey();
        fields.WideText();
        fields.Bytes(4);
        within = ObjectsWithin(fields, objectBytes);
        break;
    case 213:  // modify service with data objects
        fields.Byte();
        fields.ServiceKey();
        fields.WideText();
        fields.Bytes8();
        fields.WideText();
        fields.Bytes(4);
        within = ObjectsWithin(fields, objectBytes);
        break;
    case 301:  // set data objects of a service
        fields.Byte();
        fields.ServiceKey();
        within = ObjectsWithin(fields, objectBytes);
        break;
    case 303:  // clear data objects of a service
        fields.ServiceKey();
        within = TypesWithin(fields, namesPerRequest);
        break;
    default:
        return check;
    }
    check.overLimit = !within;
    // A list over its limit is refused whatever follows it; one cut short is not a request.
    check.readable = !within || fields.Ok();
    return check;
}

}  // namespace tarnserver
