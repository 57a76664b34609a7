/*
 * Checks the registry store end to end through its public calls. Each test builds a RegistryStore
 * on a file inside a fresh scratch folder made by the fixture, drives it with CreateKey, SetValue,
 * QueryValue and the other operations, and then inspects the store file, its damaged copies, its
 * lock and its links directly on disk. Several store objects on one file stand for separate
 * programs, so what one writes has to reach another through the file. Damaged stores are made by
 * writing raw text, and standard error is captured to check what is reported. The last tests call
 * ParseRegistryText and FormatRegistryText directly, with no file involved.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/FreeName.h"
#include "platform/fs/tests/FileSizeLimit.h"
#include "platform/registry/RegistryStore.h"
#include "platform/sys/Env.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

// Key path shared by most tests; RegKeyPath joins the root and the sub-key with one backslash.
const std::string kGame = RegKeyPath(kHKeyLocalMachine, "Software\\Halvex\\Gravelon");

// Returns the whole file as bytes; a missing file gives an empty string, which the lock test
// relies on when it expects nothing at a dangling link's target.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the file's contents in binary mode so test text reaches the disk byte for byte; the
// temporary stream closes, and so flushes, at the end of the statement. It makes no parent
// folders, which is why tests that use it first call create_directories.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives each test its own folder, so no test sees another's store, and points the store at a
// halvex/registry file inside it that does not exist yet.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        // In the build folder's scratch folder (TEST_TMPDIR), not a fixed system path.
        std::string pattern = ::testing::TempDir() + "gravelon_reg_XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder; on failure the
        // test stops before the path is used.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The halvex folder is not made here: the store has to create it on its first write.
        file_ = dir_ + "/halvex/registry";
    }
    // Removes the folder with everything the test left in it, links included.
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
    std::string file_;
};

// Every byte value 0..255, a four-byte DWORD, a string with its terminating NUL and an empty value
// under an empty name must all come back with the same type and bytes.
TEST_F(RegistryTest, ValuesRoundTripByteExactWithTheirType) {
    RegistryStore store(file_);
    std::vector<uint8_t> every(256);
    for (int i = 0; i < 256; ++i) every[i] = static_cast<uint8_t>(i);
    const uint8_t dword[4] = {1, 0, 0, 0};
    // sizeof text counts the terminating NUL, so the value is 12 bytes and the comparison below
    // includes that last zero byte.
    const uint8_t text[] = "Vosk Server";
    ASSERT_EQ(store.CreateKey(kGame), RegStatus::Ok);
    ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, every), RegStatus::Ok);
    ASSERT_EQ(store.SetValue(kGame + "\\Editor", "DialogOnce", REG_DWORD, dword), RegStatus::Ok);
    // The name holds a space, a literal %41 and a newline, which must all be escaped in the file
    // and read back unchanged; the query below uses upper case to check that names still compare
    // without case.
    ASSERT_EQ(store.SetValue(kGame, "with space %41\n", REG_SZ, text), RegStatus::Ok);
    // An empty span stores an empty value, which the file writes as '-'.
    ASSERT_EQ(store.SetValue(kGame, "", REG_BINARY, {}), RegStatus::Ok);

    // A second object on the same file can see only what reached the disk.
    RegistryStore reader(file_);  // another program on the same store
    RegValue v;
    ASSERT_EQ(reader.QueryValue(kGame, "Config", v), RegStatus::Ok);
    EXPECT_EQ(v.type, REG_BINARY);
    EXPECT_EQ(v.data, every);
    ASSERT_EQ(reader.QueryValue(kGame + "\\Editor", "DialogOnce", v), RegStatus::Ok);
    EXPECT_EQ(v.type, REG_DWORD);
    EXPECT_EQ(v.data, std::vector<uint8_t>(dword, dword + 4));
    ASSERT_EQ(reader.QueryValue(kGame, "WITH SPACE %41\n", v), RegStatus::Ok);
    EXPECT_EQ(v.data, std::vector<uint8_t>(text, text + sizeof text));
    ASSERT_EQ(reader.QueryValue(kGame, "", v), RegStatus::Ok);
    EXPECT_TRUE(v.data.empty());
}

// Key paths match regardless of case and of doubled or trailing backslashes; value names match
// regardless of case.
TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndStraySeparators) {
    RegistryStore store(file_);
    const uint8_t one[1] = {7};
    ASSERT_EQ(store.SetValue("HKEY_LOCAL_MACHINE\\Software\\Halvex\\Gravelon", "Config", REG_BINARY, one),
              RegStatus::Ok);
    RegValue v;
    // The doubled backslash after SOFTWARE and the trailing one are both ignored when the path is
    // matched.
    EXPECT_EQ(store.QueryValue("hkey_local_machine\\SOFTWARE\\\\halvex\\gravelon\\", "CONFIG", v), RegStatus::Ok);
    // Setting through another spelling replaces the value instead of adding a second one.
    const uint8_t two[1] = {9};
    ASSERT_EQ(store.SetValue("HKEY_LOCAL_MACHINE\\software\\halvex\\GRAVELON", "config", REG_BINARY, two),
              RegStatus::Ok);
    ASSERT_EQ(store.QueryValue(kGame, "Config", v), RegStatus::Ok);
    EXPECT_EQ(v.data, std::vector<uint8_t>{9});
    // Replacing a value changes only its type and bytes; the stored name keeps its first spelling.
    EXPECT_EQ(v.name, "Config");  // the first spelling stays
}

// Absent keys, absent values and a store file that does not exist all give NotFound, and a path
// made only of separators gives BadArgument.
TEST_F(RegistryTest, MissingThingsAreReportedAsMissing) {
    RegistryStore store(file_);
    RegValue v;
    EXPECT_EQ(store.OpenKey(kGame), RegStatus::NotFound);  // no store file yet
    EXPECT_EQ(store.QueryValue(kGame, "Config", v), RegStatus::NotFound);
    // Both lookups above ran before any store existed; reading must not create the store file.
    EXPECT_FALSE(fs::exists(file_));  // reading creates nothing
    ASSERT_EQ(store.CreateKey(kGame), RegStatus::Ok);
    EXPECT_EQ(store.OpenKey(kGame), RegStatus::Ok);
    EXPECT_EQ(store.OpenKey(kGame + "\\Editor"), RegStatus::NotFound);
    EXPECT_EQ(store.QueryValue(kGame, "Config", v), RegStatus::NotFound);
    EXPECT_EQ(store.DeleteValue(kGame, "Config"), RegStatus::NotFound);
    // Once separators are dropped, two backslashes name no key at all, so the path counts as
    // empty.
    EXPECT_EQ(store.CreateKey("\\\\"), RegStatus::BadArgument);
}

// Deleting under another spelling removes the matching value and leaves its neighbour in place.
TEST_F(RegistryTest, DeleteRemovesOnlyThatValue) {
    RegistryStore store(file_);
    const uint8_t b[1] = {1};
    store.SetValue(kGame, "A", REG_BINARY, b);
    store.SetValue(kGame, "B", REG_BINARY, b);
    ASSERT_EQ(store.DeleteValue(kGame, "a"), RegStatus::Ok);
    RegValue v;
    EXPECT_EQ(store.QueryValue(kGame, "A", v), RegStatus::NotFound);
    EXPECT_EQ(store.QueryValue(kGame, "B", v), RegStatus::Ok);
}

// Two stores on one file take turns writing; each change must merge with what the other wrote in
// between, because the store is read again before every change.
TEST_F(RegistryTest, EveryOperationSeesChangesMadeByOtherPrograms) {
    RegistryStore game(file_), editor(file_);
    const uint8_t a[1] = {1}, b[1] = {2};
    ASSERT_EQ(game.SetValue(kGame, "Config", REG_BINARY, a), RegStatus::Ok);
    ASSERT_EQ(editor.SetValue(kGame + "\\Editor", "DialogOnce", REG_DWORD, b), RegStatus::Ok);
    ASSERT_EQ(game.SetValue(kGame, "Config", REG_BINARY, b), RegStatus::Ok);  // must not lose the editor's
    RegValue v;
    EXPECT_EQ(editor.QueryValue(kGame + "\\Editor", "DialogOnce", v), RegStatus::Ok);
    EXPECT_EQ(editor.QueryValue(kGame, "Config", v), RegStatus::Ok);
    EXPECT_EQ(v.data, std::vector<uint8_t>{2});
}

// A cut-short store is reported as damaged when read, left byte for byte in place, and moved to
// .damaged-1 only when a change is made.
TEST_F(RegistryTest, DamagedStoreReadsAsEmptyAndIsKeptAsideBeforeAWrite) {
    fs::create_directories(dir_ + "/halvex");
    // There is no END line and no final newline, so the parser refuses the text.
    const std::string garbage = "GRAVELON-REGISTRY 1\nK x\nV 3 =Config 0102";  // cut short
    WriteAll(file_, garbage);
    RegistryStore store(file_);
    RegValue v;
    testing::internal::CaptureStderr();
    // NotFound rather than IoError: a damaged store reads as empty.
    EXPECT_EQ(store.QueryValue("x", "Config", v), RegStatus::NotFound);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("damaged"), std::string::npos);
    EXPECT_NE(store.LastError().find("damaged"), std::string::npos);
    EXPECT_EQ(ReadAll(file_), garbage);  // reading never rewrites

    const uint8_t b[1] = {5};
    testing::internal::CaptureStderr();
    ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, b), RegStatus::Ok);
    err = testing::internal::GetCapturedStderr();
    // The ';' is part of the expected text, so a longer name such as .damaged-12 would not pass
    // the check.
    EXPECT_NE(err.find(file_ + ".damaged-1;"), std::string::npos) << err;
    EXPECT_EQ(ReadAll(file_ + ".damaged-1"), garbage);
    ASSERT_EQ(store.QueryValue(kGame, "Config", v), RegStatus::Ok);
    EXPECT_EQ(v.data, std::vector<uint8_t>{5});
}

// A store damaged again is kept under the next free number: no damaged copy ever replaces another,
// nor a file or a link that holds a number already. A name with a number written otherwise is no
// numbered copy's: it neither holds its number nor is replaced.
TEST_F(RegistryTest, EveryDamagedStoreIsKeptUnderANameOfItsOwn) {
    fs::create_directories(dir_ + "/halvex");
    WriteAll(file_ + ".damaged-01", "the user's -01");
    WriteAll(file_ + ".damaged-2", "the user's own file");
    // A dangling link still holds number 3: a name counts as free only when nothing at all, not
    // even a link, is at that path.
    fs::create_symlink("nowhere", file_ + ".damaged-3");
    RegistryStore store(file_);
    const uint8_t b[1] = {5};
    // The second text has a valid header but no END, so it is damaged too.
    const std::string damaged[] = {"first damage", "GRAVELON-REGISTRY 1\nK second damage", "third damage"};
    // Expected names: 1 is free, 2 and 3 are held by the user's file and the link, so the later
    // damages go to 4 and 5; the -01 file does not hold number 1.
    const char* keptAs[] = {".damaged-1", ".damaged-4", ".damaged-5"};
    for (size_t i = 0; i < 3; ++i) {
        WriteAll(file_, damaged[i]);
        testing::internal::CaptureStderr();
        ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, b), RegStatus::Ok);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("kept as " + file_ + keptAs[i] + ";"), std::string::npos) << err;
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ReadAll(file_ + keptAs[i]), damaged[i]) << keptAs[i];
    EXPECT_EQ(ReadAll(file_ + ".damaged-01"), "the user's -01");
    EXPECT_EQ(ReadAll(file_ + ".damaged-2"), "the user's own file");
    EXPECT_TRUE(fs::is_symlink(file_ + ".damaged-3"));
    // No copy is ever kept under the bare .damaged name without a number.
    EXPECT_FALSE(fs::exists(file_ + ".damaged"));
}

// A file that comes to the damaged copy's name just before the store is moved there stays, also on a
// file system with neither a no-replace rename nor hard links: the store is kept under the next number.
TEST_F(RegistryTest, AFileThatComesToTheDamagedCopysNameMeanwhileStays) {
    fs::create_directories(dir_ + "/halvex");
    RegistryStore store(file_);
    const uint8_t b[1] = {5};
    // One round uses the no-replace rename and one the plain mode that has neither it nor hard
    // links, as the trace names.
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "neither no-replace rename nor hard links" : "a no-replace rename");
        // Clears the copies left by the previous round so that number 1 is free again when the
        // store looks.
        for (const char* left : {".damaged-1", ".damaged-2"}) fs::remove(file_ + left);
        WriteAll(file_, "damaged");
        // The callback receives the name the store is about to move the damaged store to, and it
        // writes a file there when that name is .damaged-1; the first argument selects the plain
        // mode.
        plat::RenameToFreeNameForTests(plain, [](const std::string& to) {
            if (to.ends_with(".damaged-1")) WriteAll(to, "came meanwhile");
        });
        testing::internal::CaptureStderr();
        const RegStatus status = store.SetValue(kGame, "Config", REG_BINARY, b);
        const std::string err = testing::internal::GetCapturedStderr();
        // Resets the hook before any assertion can end the round, so a failure cannot leave it set
        // for later tests.
        plat::RenameToFreeNameForTests(false, nullptr);
        ASSERT_EQ(status, RegStatus::Ok) << store.LastError();
        EXPECT_NE(err.find("kept as " + file_ + ".damaged-2;"), std::string::npos) << err;
        EXPECT_EQ(ReadAll(file_ + ".damaged-1"), "came meanwhile");
        EXPECT_EQ(ReadAll(file_ + ".damaged-2"), "damaged");
    }
}

// The store's lock file is never opened through a symbolic link: with a link at its name (pointing
// nowhere, or at a file of the user's) nothing is made or touched where it points, the link stays, and
// the store says why it cannot be used.
TEST_F(RegistryTest, ALinkAtTheLockIsNeverFollowed) {
    const std::string lock = file_ + ".lock";
    const std::string pointed = dir_ + "/elsewhere";
    RegistryStore store(file_);
    const uint8_t a[1] = {1}, b[1] = {2};
    // A good store holding value 1 exists first, so the reads at the end of each round can show it
    // was not changed.
    ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, a), RegStatus::Ok);
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "a dangling link" : "a link to the user's file");
        // Removes the previous round's link and target so both rounds start from the same state.
        fs::remove(lock);
        fs::remove(pointed);
        if (!dangling) WriteAll(pointed, "mine");
        // The link at the lock's name points at the target, which exists only in the second round.
        fs::create_symlink(pointed, lock);
        RegValue v;
        EXPECT_EQ(store.SetValue(kGame, "Config", REG_BINARY, b), RegStatus::IoError);
        EXPECT_EQ(store.LastError(), "the registry store's lock " + lock +
                                         " is a symbolic link; it is not followed (remove it to use the store)");
        // Reading fails the same way, because every operation goes through the lock.
        EXPECT_EQ(store.QueryValue(kGame, "Config", v), RegStatus::IoError);
        EXPECT_EQ(fs::exists(pointed), !dangling);
        // ReadAll of a missing file is empty, so in the dangling round this also shows that
        // nothing was created at the target.
        EXPECT_EQ(ReadAll(pointed), dangling ? "" : "mine");
        EXPECT_TRUE(fs::is_symlink(lock));
        fs::remove(lock);
        // Once the link is gone the store works again and still holds the value written before the
        // link appeared.
        ASSERT_EQ(store.QueryValue(kGame, "Config", v), RegStatus::Ok);
        EXPECT_EQ(v.data, std::vector<uint8_t>{1}) << "the store as it was";
    }
}

// A store whose name is a symbolic link (settings kept with the user's other files) is written where
// the link points, and the link stays; a damaged store there is kept aside beside the file it names. A
// link that names nothing is refused with its cause, and nothing is made where it points.
TEST_F(RegistryTest, AStoreAtALinkIsWrittenWhereItPointsAndTheLinkStays) {
    fs::create_directories(dir_ + "/halvex");
    fs::create_directories(dir_ + "/kept");
    const std::string linked = dir_ + "/kept/settings";
    // The linked file starts out as a valid empty store, so the first write is a plain update.
    WriteAll(linked, FormatRegistryText(RegistryData{}));
    // A relative link, resolved from the halvex folder, so it names dir_/kept/settings.
    fs::create_symlink("../kept/settings", file_);
    RegistryStore store(file_);
    const uint8_t a[1] = {1}, b[1] = {2};
    ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, a), RegStatus::Ok) << store.LastError();
    ASSERT_TRUE(fs::is_symlink(file_));
    // The value's name turns up in the file the link names, so the write went through the link
    // instead of replacing it.
    EXPECT_NE(ReadAll(linked).find("Config"), std::string::npos) << ReadAll(linked);

    // Text that is no store at the target makes the next change move it aside.
    WriteAll(linked, "not a registry store at all\n\x01");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, b), RegStatus::Ok) << store.LastError();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_).string(), "../kept/settings");
    // The damaged copy sits beside the link's target, not beside the link.
    EXPECT_EQ(ReadAll(linked + ".damaged-1"), "not a registry store at all\n\x01");
    RegValue v;
    ASSERT_EQ(store.QueryValue(kGame, "Config", v), RegStatus::Ok);
    EXPECT_EQ(v.data, std::vector<uint8_t>{2});

    fs::remove(linked);
    fs::remove(linked + ".damaged-1");
    // With its target gone the link dangles, and writing is refused instead of creating a file
    // where it points.
    EXPECT_EQ(store.SetValue(kGame, "Config", REG_BINARY, a), RegStatus::IoError);
    EXPECT_EQ(store.LastError(),
              "cannot write the registry store " + file_ + ": is a link to ../kept/settings, which does not exist");
    EXPECT_TRUE(fs::is_symlink(file_));
    // Nothing was created in the target's folder.
    EXPECT_TRUE(fs::is_empty(dir_ + "/kept"));
}

TEST_F(RegistryTest, AFailedWriteIsReportedAndKeepsThePreviousStore) {
    RegistryStore store(file_);
    const uint8_t a[1] = {1}, b[1] = {2};
    ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, a), RegStatus::Ok);
    const std::string before = ReadAll(file_);
    {
        // A full disk: the new store cannot be written whole.
        const plat::test::FileSizeLimit fullDisk(10);
        // Under a 10-byte file size limit the new store cannot be written whole, and IoError is
        // returned.
        EXPECT_EQ(store.SetValue(kGame, "Config", REG_BINARY, b), RegStatus::IoError);
    }
    // The message carries the system's error text for a file over the size limit.
    EXPECT_EQ(store.LastError(), "cannot write the registry store " + file_ + ": File too large");
    // The store on disk is byte for byte the one from before the failed write.
    EXPECT_EQ(ReadAll(file_), before);
    RegValue v;
    ASSERT_EQ(store.QueryValue(kGame, "Config", v), RegStatus::Ok);
    EXPECT_EQ(v.data, std::vector<uint8_t>{1});
}

// A file of the user's under a name the store was once written through ("registry.tmp.PID"), or a link
// there to a file elsewhere, is left as it is, and the store is written all the same.
TEST_F(RegistryTest, AUsersFileAtAFixedTemporaryNameIsLeftAlone) {
    RegistryStore store(file_);
    const uint8_t a[1] = {1};
    ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, a), RegStatus::Ok);
    // The name is built from this process's id, as the comment above the test describes.
    const std::string taken = file_ + ".tmp." + std::to_string(getpid());
    const std::string linked = dir_ + "/notes.txt";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to the user's file" : "the user's file");
        fs::remove(taken);
        WriteAll(linked, "mine");
        if (link) fs::create_symlink(linked, taken);
        else WriteAll(taken, "mine");
        // lstat looks at the name itself, not at a link's target, so comparing inodes shows
        // whether that file or link was replaced.
        struct stat before {};
        ASSERT_EQ(lstat(taken.c_str(), &before), 0);
        // A different value each round, 2 and then 3, so the read-back proves this round's write
        // landed.
        const uint8_t b[1] = {static_cast<uint8_t>(link ? 3 : 2)};
        ASSERT_EQ(store.SetValue(kGame, "Config", REG_BINARY, b), RegStatus::Ok) << store.LastError();
        struct stat after {};
        ASSERT_EQ(lstat(taken.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(ReadAll(taken), "mine");
        EXPECT_EQ(ReadAll(linked), "mine");
        RegValue v;
        // A fresh object has to read the value back from disk.
        ASSERT_EQ(RegistryStore(file_).QueryValue(kGame, "Config", v), RegStatus::Ok);
        EXPECT_EQ(v.data, std::vector<uint8_t>(b, b + 1));
    }
}

// The parent path is a plain file, so the store's folder cannot be created; the call must give
// IoError with a reason.
TEST_F(RegistryTest, AStoreThatCannotBeCreatedFails) {
    WriteAll(dir_ + "/plainfile", "x");
    RegistryStore store(dir_ + "/plainfile/registry");
    EXPECT_EQ(store.CreateKey(kGame), RegStatus::IoError);
    EXPECT_FALSE(store.LastError().empty());
}

// Checks the three steps of the default location by setting and clearing variables; the saved
// values are put back at the end.
TEST_F(RegistryTest, DefaultLocation) {
    auto restore = [](const char* name, const char* old) {
        if (old) setenv(name, old, 1);
        else unsetenv(name);
    };
    // A variable that was unset is saved as an empty string and unset again when restored.
    std::string oldReg = getenv("GRAVELON_REGISTRY") ? getenv("GRAVELON_REGISTRY") : "";
    std::string oldXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";

    setenv("GRAVELON_REGISTRY", (dir_ + "/chosen").c_str(), 1);
    // ReloadEnv follows each change of GRAVELON_REGISTRY before DefaultFile is asked again.
    ReloadEnv();
    EXPECT_EQ(RegistryStore::DefaultFile(), dir_ + "/chosen");
    unsetenv("GRAVELON_REGISTRY");
    ReloadEnv();
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // With GRAVELON_REGISTRY unset, the folder in XDG_CONFIG_HOME is used with halvex/registry
    // appended.
    EXPECT_EQ(RegistryStore::DefaultFile(), "/cfg/halvex/registry");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/rider", 1);
    // With both unset, the store falls back to .config/halvex/registry under HOME.
    EXPECT_EQ(RegistryStore::DefaultFile(), "/home/rider/.config/halvex/registry");

    restore("GRAVELON_REGISTRY", oldReg.empty() ? nullptr : oldReg.c_str());
    restore("XDG_CONFIG_HOME", oldXdg.empty() ? nullptr : oldXdg.c_str());
    restore("HOME", oldHome.empty() ? nullptr : oldHome.c_str());
    ReloadEnv();
}

// Each text breaks one rule of the format; every one must be refused with a reason and leave data
// empty.
TEST(RegistryText, DamagedTextIsRefused) {
    const char* cases[] = {
        "",
        "GRAVELON-REGISTRY 2\nEND\n",
        "GRAVELON-REGISTRY 1\n",                                // END missing
        "GRAVELON-REGISTRY 1\nEND",                             // last line not ended
        "GRAVELON-REGISTRY 1\nEND\nK a\n",                      // text after END
        "GRAVELON-REGISTRY 1\r\nEND\r\n",                       // line ends changed
        "GRAVELON-REGISTRY 1\nV 3 =a 00\nEND\n",                // value outside a key
        "GRAVELON-REGISTRY 1\nK a\nV 3 =a 0\nEND\n",            // odd hex
        "GRAVELON-REGISTRY 1\nK a\nV 3 =a zz\nEND\n",           // not hex
        "GRAVELON-REGISTRY 1\nK a\nV 3 =a \nEND\n",             // data missing
        "GRAVELON-REGISTRY 1\nK a\nV 4294967296 =a 00\nEND\n",  // type too large
        "GRAVELON-REGISTRY 1\nK a\nV 3 a 00\nEND\n",            // name without '='
        "GRAVELON-REGISTRY 1\nK a\nV 3 =a 00\nV 3 =A 01\nEND\n",  // value twice
        "GRAVELON-REGISTRY 1\nK a\nK A\nEND\n",                 // key twice
        "GRAVELON-REGISTRY 1\nK a%2\nEND\n",                    // escape cut short
        "GRAVELON-REGISTRY 1\nK %5c\nEND\n",                    // key with no name in it
        "GRAVELON-REGISTRY 1\nX\nEND\n",
    };
    for (const char* text : cases) {
        RegistryData data;
        std::string error;
        EXPECT_FALSE(ParseRegistryText(text, data, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(data.keys.empty());
    }
}

// Checks the exact text for one key with two values, and that parsing it and formatting again
// gives the same text.
TEST(RegistryText, FormatIsReadableAndStable) {
    RegistryData data;
    RegKey& k = data.FindOrAddKey("HKEY_LOCAL_MACHINE\\Software\\Halvex\\Gravelon");
    // The data is written as lowercase hex, two digits a byte: 08 00 ff.
    k.values.push_back({"Config", REG_BINARY, {0x08, 0x00, 0xFF}});
    // The space and the percent sign in the name are escaped as %20 and %25, and the empty data is
    // written as '-'.
    k.values.push_back({"a b%", REG_DWORD, {}});
    const std::string text = FormatRegistryText(data);
    EXPECT_EQ(text,
              "GRAVELON-REGISTRY 1\n"
              "K HKEY_LOCAL_MACHINE\\Software\\Halvex\\Gravelon\n"
              "V 3 =Config 0800ff\n"
              "V 4 =a%20b%25 -\n"
              "END\n");
    RegistryData back;
    std::string error;
    ASSERT_TRUE(ParseRegistryText(text, back, error)) << error;
    EXPECT_EQ(FormatRegistryText(back), text);
}

}  // namespace

namespace {

// Sub-key listing, value listing and leaf-only deletion, under a parent key that is never written
// itself.
TEST_F(RegistryTest, ListsSubKeysAndValuesAndDeletesLeafKeys) {
    RegistryStore store(file_);
    const std::string tarn = RegKeyPath(kHKeyLocalMachine, "SOFTWARE\\Tarn");
    const uint8_t one[] = {1};
    ASSERT_EQ(store.SetValue(tarn + "\\Mesko", "AuthVerifierKey", REG_BINARY, one), RegStatus::Ok);
    ASSERT_EQ(store.CreateKey(tarn + "\\Other\\Deep"), RegStatus::Ok);
    ASSERT_EQ(store.CreateKey(tarn + "\\MESKO\\Below"), RegStatus::Ok);

    std::vector<std::string> names;
    // The key itself was never written, but keys below it make it known.
    ASSERT_EQ(store.ListSubKeys(tarn, names), RegStatus::Ok);
    // Listing keeps the first spelling, Mesko, and the order first written; Other appears once
    // although only Other\\Deep was created.
    EXPECT_EQ(names, (std::vector<std::string>{"Mesko", "Other"}));
    EXPECT_EQ(store.ListSubKeys(RegKeyPath(kHKeyLocalMachine, "SOFTWARE\\Tarn\\Mesko\\Below"), names), RegStatus::Ok);
    // A key with nothing below it lists as empty, with Ok.
    EXPECT_TRUE(names.empty());
    // Tar is only a character prefix of Tarn, not a parent key, so nothing lies below it.
    EXPECT_EQ(store.ListSubKeys(RegKeyPath(kHKeyLocalMachine, "SOFTWARE\\Tar"), names), RegStatus::NotFound);
    EXPECT_EQ(store.ListSubKeys("", names), RegStatus::BadArgument);

    std::vector<RegValue> values;
    ASSERT_EQ(store.ListValues(tarn + "\\mesko", values), RegStatus::Ok);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "AuthVerifierKey");
    EXPECT_EQ(store.ListValues(tarn + "\\Nothing", values), RegStatus::NotFound);

    // Refused while Below still exists under it.
    EXPECT_EQ(store.DeleteKey(tarn + "\\Mesko"), RegStatus::BadArgument);  // has a sub-key
    EXPECT_EQ(store.DeleteKey(tarn + "\\Mesko\\Below"), RegStatus::Ok);
    EXPECT_EQ(store.DeleteKey(tarn + "\\Mesko"), RegStatus::Ok);
    // A key already deleted is NotFound when deleted again.
    EXPECT_EQ(store.DeleteKey(tarn + "\\Mesko"), RegStatus::NotFound);
    // Deleting the Mesko branch leaves the other branch in place.
    EXPECT_EQ(store.OpenKey(tarn + "\\Other\\Deep"), RegStatus::Ok);
    ASSERT_EQ(store.ListSubKeys(tarn, names), RegStatus::Ok);
    EXPECT_EQ(names, (std::vector<std::string>{"Other"}));
}

}  // namespace
