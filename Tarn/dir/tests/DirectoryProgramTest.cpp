// Every request kind of the directory client against the tarn-server program: each one's success and
// the server's refusal passed through as its status, synchronously and asynchronously, and the
// client's own statuses for bad arguments and for an asynchronous start.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tarn/api/Event.h"
#include "Tarn/api/WSSocket.h"
#include "Tarn/common/TextConvert.h"
#include "Tarn/dir/DirectoryClient.h"
#include "game/net/tests/DriverProcess.h"
#include "tools/tarn-server/DirectoryStore.h"

namespace {

using namespace TarnAPI;
using TarnMsg::DirEntity;

constexpr long kProgramTimeout = 10000;
const char kProgramPath[] = "/Gravelon/Dir_2";
// The two addresses differ only in their second byte, so the two entries added below sit side by
// side under the same path and service.
const char kProgramAddress[] = {0x30, 0x39, 127, 0, 0, 1};
const char kOtherAddress[] = {0x30, 0x3A, 127, 0, 0, 1};

// What a completion reported.
struct Seen {
    Event done;
    long status = -1;
    uint32_t count = 0;
    std::string entity;             // display name of the entity found
    std::vector<std::string> list;  // names (directories) or display names (services) of a listing
};

// Builds a completion that copies the result into a Seen. Each if constexpr picks out only the
// fields that result type carries. The entity and the list are read only when the status is 0, so
// a refusal is never read past its status.
template <typename R>
CompletionContainer<const R&> Report(Seen* seen) {
    return CompletionContainer<const R&>(
        new CompletionWithContents<const R&, Seen*>(
            seen,
            [](const R& r, Seen* s) {
                s->status = r.status;
                if constexpr (std::is_same_v<R, DirGetNumResult>) s->count = r.count;
                if constexpr (std::is_same_v<R, DirEntityResult>)
                    if (r.status == 0) s->entity = TarnCommon::WideToNarrow(r.entity->displayName);
                if constexpr (std::is_same_v<R, DirEntityListResult>)
                    if (r.status == 0)
                        for (const DirEntity& e : *r.entities)
                            s->list.push_back(TarnCommon::WideToNarrow(e.displayName.empty() ? e.name : e.displayName));
                // Set comes last, so a thread woken by WaitFor finds every field already written.
                s->done.Set();
            },
            true),
        false);
}

using Run = std::function<long(const sockaddr_in* servers, uint32_t count, bool async, Seen* seen)>;

// One request of the run. The expected value is both what a synchronous call returns and what
// every completion reports; check, when set, inspects the payload after a success.
struct Step {
    const char* what;
    Run run;
    long expected;
    std::function<void(const Seen&)> check;
};

// Adds an entry of service "Kestrun" at the given path. Its one data object is MaxPlayers, which
// the later "clear data objects" step removes again.
Run AddAt(const char* path, const char* display, const char* address) {
    return [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
        TarnCommon::DataObjectSet objects;
        objects.insert(TarnCommon::DataObject("MaxPlayers", std::string(1, '\x08')));
        return DirAddEntityA(nullptr, s, n, nullptr, path, "Kestrun", display, address, 6, 120, 1, 0, objects,
                             kProgramTimeout, async, Report<DirResult>(seen));
    };
}

// The steps run in order against one server, and each depends on the state left by the ones before
// it. For example, modify renames Sunday race to Sunday final, and name sets it back to Sunday
// race. That is why query and find later see "Sunday race", and why the taken-name cases fail
// against the Monday race added beside it.
std::vector<Step> Steps() {
    const char* service = "Kestrun";
    // A set holding one data object of the given type with a one-byte value.
    auto objects = [](const char* type) {
        TarnCommon::DataObjectSet set;
        set.insert(TarnCommon::DataObject(type, std::string(1, '\x03')));
        return set;
    };
    return {
        {"add", AddAt(kProgramPath, "Sunday race", kProgramAddress), 0, nullptr},
        {"add beside it", AddAt(kProgramPath, "Monday race", kOtherAddress), 0, nullptr},
        {"add into no directory", AddAt("/Nowhere", "x", kProgramAddress), tarnserver::kNoDirectory, nullptr},
        {"modify",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirModifyEntityA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, "", "Sunday final", 0, 1, {},
                                     kProgramTimeout, async, Report<DirResult>(seen));
         },
         0, nullptr},
        {"modify to a taken display name",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirModifyEntityA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, "", "Monday race", 0, 1, {},
                                     kProgramTimeout, async, Report<DirResult>(seen));
         },
         tarnserver::kNameTaken, nullptr},
        {"renew",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirRenewEntityA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, 120, kProgramTimeout, async,
                                    Report<DirResult>(seen));
         },
         0, nullptr},
        {"renew an unknown entry",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirRenewEntityA(nullptr, s, n, nullptr, kProgramPath, "Other", kProgramAddress, 6, 120, kProgramTimeout, async,
                                    Report<DirResult>(seen));
         },
         tarnserver::kNotFound, nullptr},
        {"name",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirNameEntityA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, "Sunday race", 1, kProgramTimeout,
                                   async, Report<DirResult>(seen));
         },
         0, nullptr},
        {"name to a taken display name",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirNameEntityA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, "Monday race", 1, kProgramTimeout,
                                   async, Report<DirResult>(seen));
         },
         tarnserver::kNameTaken, nullptr},
        {"set data objects",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirSetDataObjectsA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, objects("NbPlayers"), 1,
                                       kProgramTimeout, async, Report<DirResult>(seen));
         },
         0, nullptr},
        {"clear data objects",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirClearDataObjectsA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, objects("MaxPlayers"),
                                         kProgramTimeout, async, Report<DirResult>(seen));
         },
         0, nullptr},
        {"clear data objects of an unknown entry",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirClearDataObjectsA(nullptr, s, n, nullptr, kProgramPath, "Other", kProgramAddress, 6, {}, kProgramTimeout, async,
                                         Report<DirResult>(seen));
         },
         tarnserver::kNotFound, nullptr},
        {"query",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             // Expects the two entries in the order they were added, under the display names they
             // hold after the modify and name steps.
             return DirQueryA(nullptr, s, n, nullptr, kProgramPath, nullptr, 0x07030F72, {}, nullptr, kProgramTimeout, async,
                              Report<DirEntityListResult>(seen));
         },
         0, [](const Seen& seen) { EXPECT_EQ(seen.list, (std::vector<std::string>{"Sunday race", "Monday race"})); }},
        {"find",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirFindServiceA(nullptr, s, n, nullptr, kProgramPath, service, "Sunday race", 0x07030F72, {}, nullptr,
                                    kProgramTimeout, async, Report<DirEntityResult>(seen));
         },
         0, [](const Seen& seen) { EXPECT_EQ(seen.entity, "Sunday race"); }},
        {"find what is not there",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirFindServiceA(nullptr, s, n, nullptr, kProgramPath, service, "Friday race", 0x07030F72, {}, nullptr,
                                    kProgramTimeout, async, Report<DirEntityResult>(seen));
         },
         tarnserver::kNotFound, nullptr},
        {"count",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             // Two entries remain at this point: the one added into /Nowhere was refused, and
             // nothing has been removed yet.
             return DirGetNumEntitiesA(nullptr, s, n, nullptr, kProgramPath, 1, nullptr, kProgramTimeout, async,
                                       Report<DirGetNumResult>(seen));
         },
         0, [](const Seen& seen) { EXPECT_EQ(seen.count, 2u); }},
        {"count a missing directory",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirGetNumEntitiesA(nullptr, s, n, nullptr, "/Nowhere", 0, nullptr, kProgramTimeout, async,
                                       Report<DirGetNumResult>(seen));
         },
         tarnserver::kNoDirectory, nullptr},
        {"contents",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirGetContentsA(nullptr, s, n, nullptr, "/Gravelon", nullptr, nullptr, kProgramTimeout, async,
                                    Report<DirEntityListResult>(seen));
         },
         0, [](const Seen& seen) {
             // The directories the server's store holds under /Gravelon, listed by name because
             // directories carry no display name.
             EXPECT_EQ(seen.list, (std::vector<std::string>{"Dir_1", "Dir_2", "Dir_3", "Dir_4", "Dir_5", "Dir_6",
                                                             "Dir_7", "Dir_8"}));
         }},
        {"contents of a missing directory",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirGetContentsA(nullptr, s, n, nullptr, "/Nowhere", nullptr, nullptr, kProgramTimeout, async,
                                    Report<DirEntityListResult>(seen));
         },
         tarnserver::kNoDirectory, nullptr},
        {"remove",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             return DirRemoveEntityA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, kProgramTimeout, async,
                                     Report<DirResult>(seen));
         },
         0, nullptr},
        {"remove again",
         [=](const sockaddr_in* s, uint32_t n, bool async, Seen* seen) {
             // The previous step already removed this entry, so the same request now finds
             // nothing.
             return DirRemoveEntityA(nullptr, s, n, nullptr, kProgramPath, service, kProgramAddress, 6, kProgramTimeout, async,
                                     Report<DirResult>(seen));
         },
         tarnserver::kNotFound, nullptr},
    };
}

class DirectoryProgram : public ::testing::TestWithParam<bool> {};

// The whole run of steps against a fresh server, every call synchronous or every call asynchronous.
TEST_P(DirectoryProgram, EveryRequestKindGetsItsStatus) {
    // The suite runs twice, once with every call synchronous and once with every call
    // asynchronous, each time against its own fresh server process.
    const bool async = GetParam();
    SocketContextHold threads;
    // Port 0 lets the server pick its own port, which it reports on its first line.
    kes::test::DriverProcess server("tarn-server", {"--bind", "127.0.0.1", "--dir-port", "0", "--until-stdin-closes"},
                                    "directory ");
    ASSERT_TRUE(server.Started()) << server.FirstLine();
    // The port is the text after the 10 characters of "directory ". For a first line of "directory
    // 50123", that gives port 50123 on 127.0.0.1.
    const sockaddr_in address = IPSocket::MakeAddress(0x7F000001u, static_cast<uint16_t>(std::stoi(server.FirstLine().substr(10))));
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.what);
        Seen seen;
        const long returned = step.run(&address, 1, async, &seen);
        // An asynchronous call returns kDirPending at once and leaves the real status to the
        // completion; a synchronous call returns that status itself.
        EXPECT_EQ(returned, async ? kDirPending : step.expected);
        // The completion fires in both modes. This is an ASSERT because the checks that follow
        // would read fields that were never filled.
        ASSERT_TRUE(seen.done.WaitFor(30000));
        EXPECT_EQ(seen.status, step.expected);
        if (step.check) step.check(seen);
    }
    // Lets every request of the first pass finish before the second pass starts.
    DirWaitForRequests();
    // No servers: refused at once, whatever the kind, reported through the completion too.
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.what);
        Seen seen;
        // A count of zero servers is refused as kDirBadArguments in both modes. The status is
        // checked without waiting, which shows the completion already ran before the call
        // returned.
        EXPECT_EQ(step.run(&address, 0, async, &seen), kDirBadArguments);
        EXPECT_EQ(seen.status, kDirBadArguments);
    }
}

// The parameter names give the two cases readable test names.
INSTANTIATE_TEST_SUITE_P(Calls, DirectoryProgram, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Asynchronous" : "Synchronous"; });

}  // namespace
