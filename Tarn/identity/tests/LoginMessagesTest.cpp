// The login messages read back what was written, and refuse what was damaged: a text or a record
// that claims more bytes than are left, and bytes after the end of the data.
#include <gtest/gtest.h>

#include <functional>

#include "Tarn/identity/LoginMessages.h"

namespace {

using namespace TarnIdentity;

LoginData SampleData() {
    LoginData data;
    data.blockId = 7;
    data.user = u"carol";
    data.password = u"pass";
    data.hasNickname = true;
    data.nickname = u"Caz";
    return data;
}

std::vector<LoginRecord> SampleRecords() { return {{kRecordEcho, EchoRecord(Bytes(16, 0x42))}, {kRecordNickname, {'1'}}}; }

LoginReply SampleReply() {
    LoginReply reply;
    reply.texts = {u"welcome"};
    reply.clearRecords = {{kRecordCertificate, Bytes(20, 0x11)}};
    reply.encryptedTail = Bytes(8, 0x99);
    return reply;
}

struct Damage {
    const char* what;
    std::function<bool(Bytes&)> damage;  // false: the case does not apply to these bytes
};

// Raises the 16-bit length word at `at` by one.
void Lengthen(Bytes& bytes, size_t at) {
    const uint16_t word = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) + 1;
    bytes[at] = static_cast<uint8_t>(word);
    bytes[at + 1] = static_cast<uint8_t>(word >> 8);
}

TEST(LoginMessages, ReadBackWhatWasWritten) {
    LoginData data;
    const Bytes packedData = PackLoginData(SampleData());
    ASSERT_TRUE(UnpackLoginData(packedData.data(), packedData.size(), data));
    EXPECT_EQ(data.user, u"carol");
    EXPECT_EQ(data.nickname, u"Caz");
    std::vector<LoginRecord> records;
    const Bytes packedRecords = PackRecords(SampleRecords());
    ASSERT_TRUE(UnpackRecords(packedRecords.data(), packedRecords.size(), records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes, EchoRecord(Bytes(16, 0x42)));
    LoginReply reply;
    const Bytes packedReply = PackLoginReply(SampleReply());
    ASSERT_TRUE(UnpackLoginReply(packedReply.data(), packedReply.size(), reply));
    EXPECT_EQ(reply.texts, std::vector<std::u16string>{u"welcome"});
    EXPECT_EQ(reply.encryptedTail, Bytes(8, 0x99));
}

TEST(LoginMessages, RefuseFieldsLongerThanTheBytesLeftAndBytesAfterTheData) {
    // Login data: u16 block, u8, u8, five texts, the nickname text last ("Caz": its length word sits
    // 8 bytes from the end).
    const Damage dataCases[] = {
        {"nickname longer than the bytes left", [](Bytes& b) { Lengthen(b, b.size() - 8); return true; }},
        {"user name longer than the bytes left", [](Bytes& b) { b[4] = 0xFF; b[5] = 0x7F; return true; }},
        {"a byte after the nickname", [](Bytes& b) { b.push_back(0); return true; }},
        {"three bytes after the nickname", [](Bytes& b) { b.insert(b.end(), {1, 0, 'x'}); return true; }},
    };
    for (const Damage& c : dataCases) {
        Bytes bytes = PackLoginData(SampleData());
        c.damage(bytes);
        LoginData data;
        EXPECT_FALSE(UnpackLoginData(bytes.data(), bytes.size(), data)) << c.what;
    }
    // Records: u8 count, then u8 type, u16 length, bytes.
    const Damage recordCases[] = {
        {"first record longer than the bytes left", [](Bytes& b) { b[2] = 0xFF; return true; }},
        {"last record longer than the bytes left", [](Bytes& b) { Lengthen(b, b.size() - 3); return true; }},
        {"a record of length 0", [](Bytes& b) { b[2] = 0; b[3] = 0; return true; }},
        {"more records counted than written", [](Bytes& b) { ++b[0]; return true; }},
        {"a byte after the records", [](Bytes& b) { b.push_back(0); return true; }},
    };
    for (const Damage& c : recordCases) {
        Bytes bytes = PackRecords(SampleRecords());
        c.damage(bytes);
        std::vector<LoginRecord> records;
        EXPECT_FALSE(UnpackRecords(bytes.data(), bytes.size(), records)) << c.what;
    }
    // Reply: 8-byte header, u16 status, u8 text count, texts, the clear records, the tail.
    const Damage replyCases[] = {
        {"text longer than the bytes left", [](Bytes& b) { b[11] = 0xFF; b[12] = 0x7F; return true; }},
        {"clear record longer than the bytes left",
         [](Bytes& b) {
             const size_t record = 11 + 2 + 2 * 7 + 1;  // after the count, the text and the record count
             b[record + 1] = 0xFF;
             b[record + 2] = 0x7F;
             return true;
         }},
    };
    for (const Damage& c : replyCases) {
        Bytes bytes = PackLoginReply(SampleReply());
        c.damage(bytes);
        LoginReply reply;
        EXPECT_FALSE(UnpackLoginReply(bytes.data(), bytes.size(), reply)) << c.what;
    }
}

}  // namespace
