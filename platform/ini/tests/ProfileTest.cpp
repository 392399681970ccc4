/*
 * Checks the profile calls against real files in a temporary folder that serves as the Windows
 * folder, and IniFile's parser on text in memory. The read tests write a fixed INI text and
 * compare lookups, numbers, cuts and lists; the write tests look at what is left on disk. Writes
 * that need another user, a file size limit or a time limit run in a forked child, which sends its
 * answer back through a pipe, so the test process keeps its own rights and limits. Two more tests
 * fork by themselves: one to get the id of an ended process, one to let two writers compete for
 * one file.
 */
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include "platform/FolderLock.h"
#include "platform/IniFile.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <array>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" visible to the comparisons. A file that cannot be opened reads as an
// empty text.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// text is on disk before the next call reads it.
void WriteAll(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Every test gets its own Windows folder.
class Profile : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, and windows takes its path from
    // folder, so folder has to stay first.
    TempFolder folder;
    ScopedEnvironment windows { "COPIVA_WINDOWS_DIR", folder.Path().c_str() };
};

// Each line serves a case: a blank after "PDF:" that is trimmed, a key given twice in different
// case, quotes that keep inner blanks, numbers with junk or a sign, and a key without a value.
// Lists and offsets in the tests below depend on this text.
const char* kWinIni = "; comment stays\r\n"
                      "[windows]\r\n"
                      "device = PDF Printer,copiva,PDF: \r\n"
                      "\r\n"
                      "[KDFBDRV]\r\n"
                      "DriverType=0\r\n"
                      "DriverId=5 trailing\r\n"
                      "driverid=9\r\n"
                      "Quoted=\"  spaced  \"\r\n"
                      "Junk=12abc\r\n"
                      "Negative= -3\r\n"
                      "Letters=abc\r\n"
                      "Empty=\r\n"
                      "[Devices]\r\n"
                      "First=winspool,LPT1:\r\n"
                      "Second Printer=winspool,LPT2:\r\n";

struct LookupCase {
    const char* section;
    const char* key;
    const char* expected;
};

class ProfileLookup : public Profile, public ::testing::WithParamInterface<LookupCase> { };

TEST_P(ProfileLookup, SectionsAndKeysIgnoreCase)
{
    // The file is written in lower case while the code asks for WIN.INI, so this also checks that
    // file names are found whatever their case.
    WriteAll(folder / "win.ini", kWinIni);
    const auto& c = GetParam();
    EXPECT_EQ(platform::GetProfileString(c.section, c.key, "<default>"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ini, ProfileLookup,
    ::testing::Values(LookupCase { "windows", "device", "PDF Printer,copiva,PDF:" },
                      LookupCase { "WINDOWS", "DEVICE", "PDF Printer,copiva,PDF:" },
                      LookupCase { "kdfbdrv", "DRIVERID", "5 trailing" }, // the first of duplicate keys wins
                      LookupCase { "KDFBDRV", "Quoted", "  spaced  " }, LookupCase { "KDFBDRV", "Empty", "" },
                      LookupCase { "KDFBDRV", "Missing", "<default>" },
                      LookupCase { "NoSuchSection", "device", "<default>" }));

struct IntCase {
    const char* key;
    int defaultValue;
    int expected;
};

class ProfileInts : public Profile, public ::testing::WithParamInterface<IntCase> { };

TEST_P(ProfileInts, ParsesLikeWindows)
{
    WriteAll(folder / "WIN.INI", kWinIni);
    const auto& c = GetParam();
    EXPECT_EQ(platform::GetProfileInt("KDFBDRV", c.key, c.defaultValue), c.expected) << c.key;
}

// "Letters" and "Empty" exist but hold no number, so they give the default just as "Missing" does.
// "Junk" gives 12 and not its default of 7, because leading digits are enough.
INSTANTIATE_TEST_SUITE_P(Ini, ProfileInts,
                         ::testing::Values(IntCase { "DriverType", -1, 0 }, IntCase { "DriverId", -1, 5 },
                                           IntCase { "Junk", 7, 12 }, IntCase { "Negative", 0, -3 },
                                           IntCase { "Letters", 7, 7 }, IntCase { "Empty", -1, -1 },
                                           IntCase { "Missing", -1, -1 }));

TEST(ProfileIntParsing, SignsDigitsAndJunk)
{
    EXPECT_EQ(platform::ParseProfileInt("+42", 0), 42);
    EXPECT_EQ(platform::ParseProfileInt("  -99x", 0), -99);
    EXPECT_EQ(platform::ParseProfileInt("-", 8), 8);
    // 4294967295 has all 32 bits set and so reads as -1 in an int. The longer number below is
    // clamped to the same value, not wrapped to some other one.
    EXPECT_EQ(platform::ParseProfileInt("4294967295", 0), -1);
    EXPECT_EQ(platform::ParseProfileInt("99999999999999999999", 0), -1);
}

TEST_F(Profile, MissingFileGivesDefaults)
{
    EXPECT_EQ(platform::GetProfileString("windows", "device", ",,,,"), ",,,,");
    EXPECT_EQ(platform::GetProfileInt("KDFB3DRV", "DriverType", -1), -1);
    std::array<char, 16> buffer {};
    EXPECT_EQ(platform::GetProfileString("devices", std::nullopt, "", buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(Profile, ValuesAreCutToTheBufferAtCharacterBoundaries)
{
    // The bare name puts the file into the test's own folder. The value is 11 bytes long, as its
    // "á" takes two.
    platform::WritePrivateProfileString("Scanner", "Selected Scanner", "Escáner KX", "tovrin40.ini");
    EXPECT_EQ(platform::GetPrivateProfileString("Scanner", "Selected Scanner", "", "tovrin40.ini"), "Escáner KX");
    EXPECT_EQ(platform::GetPrivateProfileString("Scanner", "Selected Scanner", "", "tovrin40.ini", 5), "Esc");
    // "á" is two bytes: a 5-byte buffer holds "Esc" and never half of it.
    EXPECT_EQ(platform::GetPrivateProfileString("Scanner", "Selected Scanner", "", "tovrin40.ini", 6), "Escá");
    EXPECT_EQ(platform::GetPrivateProfileString("Scanner", "Selected Scanner", "", "tovrin40.ini", 1), "");
    std::array<char, 10> small {};
    // Nine bytes remain beside the zero: three for "Esc", two for "á", three for "ner" and one for
    // the blank. The cut falls between characters, so nothing more is dropped.
    EXPECT_EQ(platform::GetPrivateProfileString("Scanner", "Selected Scanner", "", small, "tovrin40.ini"), 9u);
    EXPECT_STREQ(small.data(), "Escáner ");
}

TEST_F(Profile, KeyAndSectionListsAreZeroSeparated)
{
    WriteAll(folder / "WIN.INI", kWinIni);
    std::array<char, 64> buffer {};
    size_t used = platform::GetProfileString("devices", std::nullopt, "", buffer);
    // The length is given because a string built from the literal alone would end at its first
    // zero. 21 is 5 + 1 for "First" and 14 + 1 for "Second Printer".
    EXPECT_EQ(std::string(buffer.data(), used), std::string("First\0Second Printer\0", 21));
    EXPECT_EQ(buffer[used], '\0');

    // A list that does not fit is cut, ended by two zeros, and answers size - 2.
    std::array<char, 10> small {};
    EXPECT_EQ(platform::GetProfileString("devices", std::nullopt, "", small), 8u);
    EXPECT_EQ(std::string(small.data(), 10), std::string("First\0Se\0\0", 10));

    std::array<char, 64> sections {};
    used = platform::GetProfileString(std::nullopt, std::nullopt, "", sections);
    EXPECT_EQ(std::string(sections.data(), used), std::string("windows\0KDFBDRV\0Devices\0", 24));
}

TEST_F(Profile, WritingCreatesFileAndSectionAndKeepsTheRest)
{
    EXPECT_TRUE(platform::WriteProfileString("spooler", "priority", "low"));
    // A new file gets plain "\n" line ends; further down, lines added to a file with "\r\n" take
    // over that style.
    EXPECT_EQ(ReadAll(folder / "WIN.INI"), "[spooler]\npriority=low\n");

    WriteAll(folder / "WIN.INI", kWinIni);
    EXPECT_TRUE(platform::WriteProfileString("Spooler", "priority", "low"));
    EXPECT_TRUE(platform::WriteProfileString("KDFBDRV", "DriverType", "1"));
    EXPECT_TRUE(platform::WriteProfileString("KDFBDRV", "NewKey", "x"));
    const std::string text = ReadAll(folder / "WIN.INI");
    EXPECT_EQ(text.find("; comment stays\r\n"), 0u);
    EXPECT_NE(text.find("[Spooler]\r\npriority=low\r\n"), std::string::npos);
    EXPECT_NE(text.find("DriverType=1\r\n"), std::string::npos);
    EXPECT_EQ(platform::GetProfileInt("kdfbdrv", "drivertype", -1), 1);
    EXPECT_EQ(platform::GetProfileString("KDFBDRV", "NewKey", ""), "x");
    EXPECT_EQ(platform::GetProfileString("Devices", "First", ""), "winspool,LPT1:");
    // The new key lands in its own section, not at the end of the file.
    EXPECT_LT(text.find("NewKey=x"), text.find("[Devices]"));
}

TEST_F(Profile, RemovingKeysAndSections)
{
    WriteAll(folder / "WIN.INI", kWinIni);
    // No value removes one key, and below no key removes the whole section; the last check makes
    // sure that a neighbouring section survives both.
    EXPECT_TRUE(platform::WriteProfileString("KDFBDRV", "DriverType", std::nullopt));
    EXPECT_EQ(platform::GetProfileInt("KDFBDRV", "DriverType", -1), -1);
    EXPECT_TRUE(platform::WriteProfileString("Devices", std::nullopt, std::nullopt));
    EXPECT_EQ(platform::GetProfileString("Devices", "First", "gone"), "gone");
    EXPECT_EQ(platform::GetProfileString("windows", "device", ""), "PDF Printer,copiva,PDF:");
}

TEST_F(Profile, LineEndsReadAlike)
{
    // The third text mixes both line ends and stops without one, so its last key must count
    // although nothing closes the line.
    for (const char* text : { "[S]\nA=1\nB=2\n", "[S]\r\nA=1\r\nB=2\r\n", "[S]\r\nA=1\nB=2" }) {
        WriteAll(folder / "x.ini", text);
        EXPECT_EQ(platform::GetPrivateProfileInt("S", "A", 0, "x.ini"), 1) << text;
        EXPECT_EQ(platform::GetPrivateProfileInt("S", "B", 0, "x.ini"), 2) << text;
    }
}

TEST_F(Profile, PrivateFilesByPathOrBareName)
{
    fs::create_directories(folder / "other");
    WriteAll(folder / "other/Settings.INI", "[a]\nb=c\n");
    // The file is called Settings.INI, so a full path must be matched without regard to case too.
    EXPECT_EQ(platform::GetPrivateProfileString("a", "b", "", (folder / "other/settings.ini").string()), "c");
    // No such file exists here: the path is then the given spelling inside the Windows folder.
    EXPECT_EQ(platform::PrivateProfilePath("TOVRIN40.INI"), folder.Path() / "TOVRIN40.INI");
}

TEST_F(Profile, AFileInTheWayOfTheWorkFileIsNeverWrittenThrough)
{
    // Only this process makes its work file's name: a link standing there
    // (left by a process that had the same id) is removed, not followed.
    ASSERT_TRUE(fs::exists("/dev/full"));
    const fs::path ini = folder / "a.ini";
    WriteAll(ini, "[s]\nk=old\n");
    fs::path work = ini;
    // Must match the name that saving uses, the file's name with ".tmp" and the process id;
    // otherwise the link would stand in nobody's way and the test would prove nothing.
    work += ".tmp" + std::to_string(getpid());
    // Every write to /dev/full fails for lack of space, so a save that followed the link could not
    // put "new" into the file.
    fs::create_symlink("/dev/full", work);
    EXPECT_TRUE(platform::WritePrivateProfileString("s", "k", "new", ini.string()));
    EXPECT_EQ(ReadAll(ini), "[s]\nk=new\n");
    EXPECT_FALSE(fs::is_symlink(work)) << "the work file stayed";
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// What a write did in a child process of its own (privileges, limits).
struct ChildWrite {
    int answered = -1; // 1 true, 0 false, -1 the child did not answer
    std::string reason;
};

struct ChildSetUp {
    bool asAnotherUser = false;  // root drops to "nobody"; others test a file they may not read
    bool smallFileLimit = false; // writes past 1 KiB fail, as on a full disk
};

// Runs one write in a forked child and returns its answer. The child sends "1" or "0" followed by
// the reason; if it dies or cannot set itself up, the pipe stays empty and answered keeps its -1,
// which tests can tell from a refused write.
ChildWrite WriteInChild(const fs::path& ini, ChildSetUp setUp)
{
    int answer[2];
    if (pipe(answer) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        alarm(60); // a write that waits for ever fails the test instead of hanging it
        if (setUp.asAnotherUser && geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            // The order matters: after setuid the process may no longer change its groups, and
            // root's extra groups could still open the file to it.
            if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(3);
        }
        if (setUp.smallFileLimit) {
            // The signal's default action ends the process. Ignored, it lets the write past the
            // limit fail with "File too large", which the code under test then has to report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { 1024, 1024 };
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        }
        const auto written = platform::WritePrivateProfileEntry("spooler", "priority", "low", ini.string());
        const std::string text = std::string(written ? "1" : "0") + written.Reason();
        (void)!write(answer[1], text.data(), text.size());
        // _exit skips destructors and exit handlers, so the child neither removes the parent's
        // temporary folder nor prints the parent's buffered output again.
        _exit(0);
    }
    // The loop below ends only when no write end is open any more, so the parent has to give up
    // its own copy first.
    close(answer[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(answer[0]);
    waitpid(child, nullptr, 0);
    if (text.empty()) return {};
    return ChildWrite { text[0] == '1' ? 1 : 0, text.substr(1) };
}

// The text comes to 4791 bytes, well past the 1024 that smallFileLimit allows, so a save under
// that limit breaks off in the middle of the file.
std::string TwoHundredKeys()
{
    std::string text = "[windows]\r\n";
    for (int i = 0; i < 200; ++i) text += "Key" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
    return text;
}

mode_t ModeOf(const fs::path& path)
{
    // Only the permission bits are kept, without the file type, so that the result compares
    // directly with the mode given to chmod. A failed stat gives 0, which no case here uses.
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct FileStateCase {
    const char* state;
    mode_t mode; // of the file before the write
    bool link;   // WIN.INI is a link to a file in another folder
    ChildSetUp setUp;
    bool writes;         // the write answers true
    const char* because; // in the reason of a write that fails
};

class ProfileFileStates : public Profile, public ::testing::WithParamInterface<FileStateCase> { };

TEST_P(ProfileFileStates, NothingOfTheFileIsLost)
{
    const auto& c = GetParam();
    // Without root the child stays the same user, who may read his own 0600 file; the refusal that
    // the case expects could not happen.
    if (c.setUp.asAnotherUser && geteuid() != 0 && (c.mode & 0400))
        GTEST_SKIP() << "a user reads a file of his own; as root the write runs as another user";
    const std::string before = TwoHundredKeys();
    const fs::path ini = folder / "WIN.INI";
    // file is where the contents live and ini is the name handed to the write. They differ only in
    // the link cases, where contents and mode are checked at the target.
    fs::path file = ini;
    if (c.link) {
        fs::create_directory(folder / "real");
        file = folder / "real" / "WIN.INI";
        // The target is relative to the link's own folder, not to the working directory of the
        // test.
        fs::create_symlink("real/WIN.INI", ini);
    }
    WriteAll(file, before);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    // Another user may make files in the folder: only the file's own
    // permissions keep it.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);

    const ChildWrite write = WriteInChild(ini, c.setUp);
    // Checked before the answer itself, because a child that died would otherwise pass for a write
    // that was refused.
    ASSERT_NE(write.answered, -1) << "the child did not answer";
    EXPECT_EQ(write.answered == 1, c.writes) << write.reason;
    EXPECT_EQ(fs::is_symlink(ini), c.link) << "a link stays a link";
    EXPECT_EQ(ModeOf(file), c.mode) << "the file keeps its permissions";
    const auto after = platform::IniFile::Load(file);
    // The count and the last key are checked in both outcomes: a file cut short by the size limit
    // would lose its end first.
    EXPECT_EQ(after.Keys("windows").size(), 200u);
    EXPECT_EQ(after.Value("windows", "Key199"), "value number 199");
    if (c.writes) {
        EXPECT_EQ(after.Value("spooler", "priority"), "low");
    } else {
        EXPECT_EQ(ReadAll(file), before) << "the file is as it was";
        EXPECT_NE(write.reason.find(c.because), std::string::npos) << write.reason;
    }
    // Goes into subfolders as well, since for a link the work file belongs beside the target in
    // "real". Failed writes have to clean up too.
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Ini, ProfileFileStates,
    ::testing::Values(
        // The user may not read it: read as empty and renamed over, it would lose every key.
        FileStateCase { "unreadable", 0600, false, { .asAnotherUser = true }, false, "WIN.INI: Permission denied" },
        // Others may write it but not read it: a write would keep nothing but its own key.
        FileStateCase { "write-only", 0222, false, { .asAnotherUser = true }, false, "WIN.INI: Permission denied" },
        // Read-only to everybody, root included.
        FileStateCase { "read-only", 0444, false, {}, false, "WIN.INI: Permission denied" },
        FileStateCase { "private", 0600, false, {}, true, "" },
        FileStateCase { "shared with the group", 0664, false, {}, true, "" },
        FileStateCase { "a link", 0600, true, {}, true, "" },
        FileStateCase { "a full disk", 0644, false, { .smallFileLimit = true }, false, "File too large" },
        FileStateCase {
            "a full disk through a link", 0644, true, { .smallFileLimit = true }, false, "File too large" }),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "a full disk"
        // becomes "a_full_disk".
        std::string name = info.param.state;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(Profile, RootWritingAUsersFileGivesItBack)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root may write another user's file";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const fs::path ini = folder / "WIN.INI";
    WriteAll(ini, "[windows]\nKey=1\n");
    // A file that root creates and renames over this one would belong to root, so the owner and
    // group must be carried over on purpose.
    ASSERT_EQ(chown(ini.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_TRUE(platform::WriteProfileString("spooler", "priority", "low"));
    struct stat info { };
    ASSERT_EQ(stat(ini.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody->pw_uid);
    EXPECT_EQ(info.st_gid, nobody->pw_gid);
}

TEST_F(Profile, AWriteWaitsForTheFolderLockOnlySoLong)
{
    // Another program holds the folder and never lets go (stopped, hung).
    WriteAll(folder / "WIN.INI", "[windows]\nKey=1\n");
    // held lives until the test ends, so the child meets the lock during its whole wait.
    auto held = platform::LockFolder(folder.Path(), platform::FolderLockKind::Exclusive);
    ASSERT_TRUE(held) << held.Reason();
    // The child must give up before its own alarm after 60 seconds; if it does not, it is ended
    // without an answer and the next check fails.
    const ChildWrite write = WriteInChild(folder / "WIN.INI", {});
    ASSERT_NE(write.answered, -1) << "the write never came back";
    EXPECT_EQ(write.answered, 0);
    EXPECT_NE(write.reason.find(folder.Path().string()), std::string::npos) << write.reason;
    EXPECT_EQ(ReadAll(folder / "WIN.INI"), "[windows]\nKey=1\n");
}

TEST_F(Profile, WorkFilesOfGoneProcessesAreRemovedAndNoOthers)
{
    // A process that is gone, and one that runs (this one and its parent).
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child keeps its process id, so the id counts as gone only
    // after this call.
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), live = std::to_string(getppid());
    const std::vector<std::string> leftovers = { "WIN.INI.tmp" + dead, "tovrin40.ini.tmp" + dead };
    // Each name misses one condition: no ".tmp" part, a process that still runs, a name without
    // ".ini", no digits at all, or something after the digits.
    const std::vector<std::string> kept = {
        "WIN.INI",
        "WIN.INI.tmp" + live,
        "WIN.INI.tmp" + std::to_string(getpid()),
        "notes.txt.tmp" + dead,
        "WIN.INI.tmp",
        "WIN.INI.tmp12x",
        "WIN.INI.tmp" + dead + ".bak",
    };
    for (const auto& name : leftovers) WriteAll(folder / name, "x");
    for (const auto& name : kept) WriteAll(folder / name, "x");
    fs::create_directory(folder / "target");
    WriteAll(folder / "target" / "kept", "x");
    // The name matches and its process is gone, so being a link is the one thing that keeps it.
    fs::create_symlink("target/kept", folder / ("tovrin40.INI.tmp" + dead));

    const auto removed = platform::RemoveIniLeftovers(folder.Path());
    EXPECT_EQ(removed.size(), leftovers.size());
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_symlink(folder / ("tovrin40.INI.tmp" + dead))) << "a link is never taken for a work file";
    EXPECT_TRUE(fs::exists(folder / "target" / "kept"));
}

TEST_F(Profile, TwoProcessesWritingOneFileLoseNothing)
{
    // Each write reads the whole file, changes it and renames a new one over
    // it: without a lock between processes, a write that lands between
    // another's read and rename is undone.
    constexpr int kWrites = 1000;
    const fs::path ini = folder / "WIN.INI";
    // Works as a starting gate: both children block in read, and no byte is ever sent. Closing the
    // last write end lets both go on at the same moment.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> writers;
    for (char name : { 'a', 'b' }) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child that kept its copy of the write end would hold its own read open for ever.
            close(gate[1]);
            char go = 0;
            (void)!read(gate[0], &go, 1);
            bool all = true;
            // The write stands before "&& all" so that it still runs after an earlier failure; the
            // other way round, one failure would skip all later writes.
            for (int i = 0; i < kWrites; ++i)
                all = platform::WritePrivateProfileString("shared", std::string(1, name) + std::to_string(i),
                                                          std::to_string(i), ini.string())
                    && all;
            _exit(all ? 0 : 1);
        }
        writers.push_back(child);
    }
    close(gate[0]);
    close(gate[1]); // both start at once
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write answered true";
    }
    const auto file = platform::IniFile::Load(ini);
    // The writers use different keys, a0 to a999 and b0 to b999, so any count below 2000 means
    // that a write was undone.
    EXPECT_EQ(file.Keys("shared").size(), size_t(2 * kWrites));
    for (char name : { 'a', 'b' })
        for (int i : { 0, kWrites / 2, kWrites - 1 })
            EXPECT_EQ(file.Value("shared", std::string(1, name) + std::to_string(i)), std::to_string(i));
    // WIN.INI must be the folder's single entry, so the folder lock may not leave a file of its
    // own behind either.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
        << "no work file stays behind";
}

TEST(IniFile, RunsOfEmptyLinesAreKeptExactly)
{
    // Ten megabytes of line ends around two sections (a hostile file that
    // once took gigabytes to hold).
    std::string text = "[a]\nk=1\n" + std::string(5'000'000, '\n') + "[b]\nj=2\n" + std::string(5'000'000, '\n');
    auto file = platform::IniFile::Parse(text);
    EXPECT_EQ(file.Value("a", "k"), "1");
    EXPECT_EQ(file.Value("b", "j"), "2");
    EXPECT_EQ(file.Text(), text);
    file.SetValue("a", "m", "3");
    const std::string changed = file.Text();
    // The new line "m=3\n" accounts for the 4 bytes; all of the empty lines around it must still
    // be there.
    EXPECT_EQ(changed.size(), text.size() + 4);
    EXPECT_EQ(platform::IniFile::Parse(changed).Value("a", "m"), "3");
}

TEST_F(Profile, AWriteThatCannotHappenAnswersFalse)
{
    WriteAll(folder / "plain", "not a folder");
    // The path needs "plain" to be a folder, but it is a file, so there is no place for a.ini to
    // be made.
    EXPECT_FALSE(platform::WritePrivateProfileString("s", "k", "v", (folder / "plain/a.ini").string()));
}

TEST(IniFile, KeysBeforeAnySectionAreIgnoredAndUnknownLinesKept)
{
    auto file = platform::IniFile::Parse("loose=1\n[s]\njust text\nk=v\n");
    // The line belongs to no section, and even an empty section name does not reach it. It still
    // has to come through unchanged in the text below.
    EXPECT_EQ(file.Value("", "loose"), std::nullopt);
    EXPECT_EQ(file.Keys("s"), (std::vector<std::string> { "k" }));
    file.SetValue("s", "k", "w");
    // The changed value stays on its old line, after the line that is neither key nor section.
    EXPECT_EQ(file.Text(), "loose=1\n[s]\njust text\nk=w\n");
}

}
