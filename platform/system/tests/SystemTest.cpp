/*
 * Tests the platform library against real files, environment variables and child processes. Files
 * are made in a TempFolder, and variables are changed through ScopedEnvironment inside a block, so
 * that one case does not leak into the next. The process file and lock tests fork children,
 * because an ended process and a killed lock holder cannot be had within one process. Hooks and
 * pinned answers are process-wide and are put back by the tests that set them.
 */
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/Library.h"
#include "platform/OsVersion.h"
#include "platform/ProcessFiles.h"
#include "platform/Sleep.h"
#include "platform/TempFile.h"
#include "platform/WindowsPath.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Makes the parent folders too, and leaves one byte in the file, so it is neither empty nor a
// loadable library.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

struct PathCase {
    // As a program would ask for it, in Windows style.
    const char* asked;
    const char* found; // relative to the folder
};

class ResolvePathCases : public ::testing::TestWithParam<PathCase> { };

TEST_P(ResolvePathCases, MatchesEachComponentWithoutCase)
{
    TempFolder folder;
    Touch(folder / "data/profiles/Printer One/caps.dat");
    // This folder and the next differ in letter case alone, so the test needs a file system that
    // tells them apart.
    Touch(folder / "TWAIN_32/KDFB3/HXDRV32C.DLL");
    Touch(folder / "twain_32/kdfb3/other.dll");
    const auto& c = GetParam();
    EXPECT_EQ(platform::ResolvePath(folder.Path(), c.asked), folder.Path() / c.found);
}

// The last case shows that doubled and trailing separators add no empty components to the result.
INSTANTIATE_TEST_SUITE_P(
    WindowsPath, ResolvePathCases,
    ::testing::Values(PathCase { "data\\profiles\\printer one\\CAPS.DAT", "data/profiles/Printer One/caps.dat" },
                      PathCase { "DATA/Profiles\\PRINTER ONE/caps.dat", "data/profiles/Printer One/caps.dat" },
                      // The exact spelling wins over a folder that only matches without case.
                      PathCase { "TWAIN_32\\KDFB3\\HXDRV32C.DLL", "TWAIN_32/KDFB3/HXDRV32C.DLL" },
                      PathCase { "twain_32\\kdfb3\\OTHER.DLL", "twain_32/kdfb3/other.dll" },
                      // Missing components stay as written, for files about to be made.
                      PathCase { "data\\profiles\\New Printer\\caps.dat", "data/profiles/New Printer/caps.dat" },
                      PathCase { "data\\\\profiles\\", "data/profiles" }));

TEST(WindowsPath, AbsoluteAndDrivePaths)
{
    EXPECT_TRUE(platform::IsAbsolutePath("C:\\WINDOWS"));
    EXPECT_TRUE(platform::IsAbsolutePath("/usr"));
    EXPECT_TRUE(platform::IsAbsolutePath("\\x"));
    EXPECT_FALSE(platform::IsAbsolutePath("data\\profiles"));
    EXPECT_FALSE(platform::IsAbsolutePath(""));
    // The drive is dropped and what remains is absolute, so the base plays no part.
    EXPECT_EQ(platform::ResolvePath("/base", "C:\\tmp"), fs::path("/tmp"));
    EXPECT_EQ(platform::ResolvePath("/base", "\\tmp"), fs::path("/tmp"));
}

TEST(WindowsPath, CaseFolding)
{
    EXPECT_TRUE(platform::EqualsIgnoringCase("Selected Scanner", "SELECTED scanner"));
    // A common beginning is not enough; the lengths must agree as well.
    EXPECT_FALSE(platform::EqualsIgnoringCase("abc", "abcd"));
    EXPECT_FALSE(platform::EqualsIgnoringCase("a_c", "a-c"));
}

TEST(Folders, EnvironmentOverridesAndDefaults)
{
    {
        ScopedEnvironment program("COPIVA_PROGRAM_DIR", "/opt/copier");
        ScopedEnvironment windows("COPIVA_WINDOWS_DIR", nullptr);
        EXPECT_EQ(platform::ProgramDirectory(), fs::path("/opt/copier"));
        // With only the program folder set, the Windows folder is derived from it rather than from
        // the executable's place.
        EXPECT_EQ(platform::WindowsDirectory(), fs::path("/opt/copier/windows"));
    }
    {
        ScopedEnvironment program("COPIVA_PROGRAM_DIR", nullptr);
        ScopedEnvironment windows("COPIVA_WINDOWS_DIR", "/var/win");
        EXPECT_EQ(platform::WindowsDirectory(), fs::path("/var/win"));
        // Without an override the program folder is the executable's.
        EXPECT_TRUE(fs::exists(platform::ProgramDirectory() / "platform_system_tests"));
    }
}

TEST(OsVersion, ConfiguredKindDefaultsToNt)
{
    struct Case {
        const char* value;
        int id;
    };
    // "Windows95" and "NT" show that letter case does not matter, and 7 that a number is passed on
    // even when it names no platform.
    for (auto c : { Case { nullptr, platform::PlatformWindowsNT }, Case { "win32s", platform::PlatformWin32s },
                    Case { "Windows95", platform::PlatformWindows95 }, Case { "NT", platform::PlatformWindowsNT },
                    Case { "7", 7 }, Case { "nonsense", platform::PlatformWindowsNT } }) {
        ScopedEnvironment kind("COPIVA_OS_KIND", c.value);
        EXPECT_EQ(platform::GetVersionPlatformId(), c.id) << (c.value ? c.value : "(unset)");
    }
    platform::SetVersionPlatformIdForTesting(5);
    EXPECT_EQ(platform::GetVersionPlatformId(), 5);
    // The pin holds for the whole process, so it is taken off before other tests ask.
    platform::SetVersionPlatformIdForTesting(std::nullopt);
}

TEST(Library, LoadsByWindowsNameAndFindsEntries)
{
    auto library = platform::Library::Load(ANSWER_LIBRARY_FOLDER, "TWAIN_32\\kdfb3\\answer32.dll");
    ASSERT_NE(library, nullptr) << platform::Library::LastLoadError();
    // The template argument is the function's type, not a pointer to it; Entry adds the pointer.
    // The entry is callable only while `library` lives.
    auto* entry = library->Entry<int()>("AnswerEntry");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), 42);
    EXPECT_EQ(library->Symbol("NoSuchEntry"), nullptr);
}

TEST(Library, MissingOrBrokenFilesDoNotLoad)
{
    TempFolder folder;
    EXPECT_EQ(platform::Library::Load(folder.Path(), "HXDRV32.DLL"), nullptr);
    EXPECT_NE(platform::Library::LastLoadError().find("no such file"), std::string::npos);
    Touch(folder / "HXDRV32.DLL");
    // The file is now found, in spite of the other letter case, but its single byte is no library,
    // so loading has to fail at the later step.
    EXPECT_EQ(platform::Library::Load(folder.Path(), "hxdrv32.dll"), nullptr);
}

TEST(Sleep, HookReplacesTheWait)
{
    std::vector<unsigned> waits;
    // The hook refers to the local `waits`, so the previous one must be back in place before this
    // test returns.
    auto previous = platform::SetSleepHook([&](unsigned ms) { waits.push_back(ms); });
    platform::Sleep(150);
    platform::Sleep(100);
    platform::SetSleepHook(previous);
    EXPECT_EQ(waits, (std::vector<unsigned> { 150, 100 }));
}

TEST(TempFile, CreatesUniqueEmptyPrivateFilesWithThePrefix)
{
    TempFolder folder;
    auto first = platform::CreateTempFile("lm", folder.Path());
    auto second = platform::CreateTempFile("lmxyz", folder.Path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->filename().string().substr(0, 2), "lm");
    // Only three characters of the prefix are used: "lmxyz" gives a name that starts with
    // "lmx-copiva-".
    EXPECT_EQ(second->filename().string().substr(0, 3), "lmx");
    EXPECT_EQ(fs::file_size(*first), 0u);
    struct stat info { };
    ASSERT_EQ(stat(first->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The folder is not made on demand; a missing one gives nullopt.
    EXPECT_FALSE(platform::CreateTempFile("lm", folder / "missing"));
    // Named after this process, as the cache's stem, for the cleanup after a kill.
    EXPECT_EQ(platform::ProcessOfFile(first->filename().string(), platform::kTempFileStems), getpid());
    auto printFile = platform::CreateProcessFile(folder.Path(), platform::kPrintFileStem);
    ASSERT_TRUE(printFile) << printFile.Reason();
    EXPECT_EQ(platform::ProcessOfFile(printFile->filename().string(), platform::kTempFileStems), getpid());
    const auto failed = platform::CreateProcessFile(folder / "missing", platform::kPrintFileStem);
    ASSERT_FALSE(failed);
    // CreateTempFile drops the reason, so its wording is checked here, on the function beneath it.
    EXPECT_EQ(failed.Reason(), (folder / "missing").string() + ": No such file or directory");
}

TEST(ProcessFiles, OnlyTheUsersOwnFilesOfGoneProcessesAreRemoved)
{
    TempFolder folder;
    // A child that ends at once supplies an id that was real and is now gone.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Reaping matters: until then the ended child still exists as a zombie, and ProcessIsGone
    // would answer false.
    waitpid(gone, nullptr, 0);
    // The parent of the test program stands for another running process.
    const std::string dead = std::to_string(gone), live = std::to_string(getppid());
    const std::vector<std::string> leftovers
        = { "lm-copiva-" + dead + "-a1B2c3", "copiva-print-" + dead + "-ZZ9zz9", "copiva-job-" + dead + "-000000" };
    // Each name fails one check. The first two give processes that are alive; "a1B2c3.pdf" and
    // "abc" are not six characters long; "copiva-print--a1B2c3" has no id between the dashes; an x
    // before the id stops the number from being read; the others lack a known stem with its dash.
    const std::vector<std::string> kept = {
        "lm-copiva-" + live + "-a1B2c3",                     // a copier that runs
        "lm-copiva-" + std::to_string(getpid()) + "-a1B2c3", // this one
        "lmA1B2C3",
        "lm" + dead + "-a1B2c3", // another program's
        "other-" + dead + "-a1B2c3",
        "copiva-print-" + dead + "-a1B2c3.pdf",
        "copiva-print-" + dead + "-abc",
        "copiva-print--a1B2c3",
        "copiva-print-x" + dead + "-a1B2c3",
    };
    for (const auto& name : leftovers) Touch(folder / name);
    for (const auto& name : kept) Touch(folder / name);
    // "linked" has six letters and so passes as a unique part; the name is accepted and only the
    // check for a plain file can save the link.
    const std::string linked = "lm-copiva-" + dead + "-linked";
    Touch(folder / "target");
    fs::create_symlink("target", folder / linked);
    // "nobody" has six letters as well, which leaves the owner as the only reason to keep this
    // file.
    const std::string foreign = "lm-copiva-" + dead + "-nobody";
    Touch(folder / foreign);
    const passwd* nobody = getpwnam("nobody");
    // Giving a file away is tried only as root. Otherwise the file stays the user's own, and the
    // test expects it to be removed with the leftovers.
    const bool ownedByAnother
        = geteuid() == 0 && nobody && chown((folder / foreign).c_str(), nobody->pw_uid, nobody->pw_gid) == 0;

    const auto removed = platform::RemoveFilesOfGoneProcesses(
        folder.Path(), [](std::string_view name) { return platform::ProcessOfFile(name, platform::kTempFileStems); });
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_symlink(folder / linked));
    EXPECT_TRUE(fs::exists(folder / "target"));
    EXPECT_EQ(fs::exists(folder / foreign), ownedByAnother) << "another user's file stays";
    // Three leftovers, and the fourth file when it could not be given to another user: 3 or 4.
    EXPECT_EQ(removed.size(), leftovers.size() + (ownedByAnother ? 0 : 1));
}

// The lock when one can be had (null while another holds it); a test
// failure when it could not be made at all.
std::unique_ptr<platform::InstanceLock> TryLock(const fs::path& lockFile)
{
    // Two questions in one answer: the Fallible tells whether locking worked, the pointer inside
    // it whether this caller got the lock.
    auto attempt = platform::InstanceLock::TryAcquire(lockFile);
    EXPECT_TRUE(attempt) << attempt.Reason();
    return attempt ? std::move(*attempt) : nullptr;
}

TEST(InstanceLock, OneHolderAtATimeAndReleasedWhenTheHolderDies)
{
    TempFolder folder;
    const auto lockFile = folder / "tovrin40.lock";
    {
        auto first = TryLock(lockFile);
        ASSERT_NE(first, nullptr);
        // A second attempt is refused even within one process, because flock belongs to the opened
        // file and TryAcquire opens it anew.
        EXPECT_EQ(TryLock(lockFile), nullptr);
    }
    // The lock taken here is a temporary that is released at the end of the statement, so the
    // child below finds the file free.
    EXPECT_NE(TryLock(lockFile), nullptr);

    // A holder that dies without letting go frees the lock all the same.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        // TryAcquire is called directly, so that the child reports through the pipe and not
        // through test expectations that the parent would not see.
        auto attempt = platform::InstanceLock::TryAcquire(lockFile);
        char byte = attempt && *attempt ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        // Keeps the lock held until the parent's signal arrives.
        pause();
        _exit(0);
    }
    char byte = 0;
    // Waits until the child has made its attempt; without this the parent could ask first and take
    // the lock itself.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_EQ(TryLock(lockFile), nullptr);
    // SIGKILL lets no destructor run, so only the kernel can release the lock.
    kill(child, SIGKILL);
    // Once the child is reaped its descriptors are closed, so the next attempt does not race with
    // its death.
    waitpid(child, nullptr, 0);
    EXPECT_NE(TryLock(lockFile), nullptr);
}

TEST(InstanceLock, ALockThatCannotBeMadeIsAFailureThatNamesTheFile)
{
    TempFolder folder;
    Touch(folder / "a-file");
    // The first path has no parent folder, the second has a plain file in its place. Neither error
    // is about permission, so TryAcquire does not try again read-only.
    for (const fs::path& lockFile : { folder / "missing" / "tovrin40.lock", folder / "a-file" / "tovrin40.lock" }) {
        SCOPED_TRACE(lockFile.string());
        const auto attempt = platform::InstanceLock::TryAcquire(lockFile);
        ASSERT_FALSE(attempt) << "not the same as another instance holding it";
        EXPECT_NE(attempt.Reason().find(lockFile.string()), std::string::npos) << attempt.Reason();
    }
}

TEST(InstanceLock, OneLockPerWindowsFolderWithOrWithoutASession)
{
    TempFolder runtime, windows, other;
    // nullopt stands for an environment without XDG_RUNTIME_DIR. Two holders and two askers give
    // four rounds.
    const std::optional<std::string> sessions[] = { runtime.Path().string(), std::nullopt };
    // Held in one environment, refused in the other, both ways round; another
    // Windows folder runs beside it.
    for (const auto& holder : sessions) {
        for (const auto& asker : sessions) {
            SCOPED_TRACE(holder.value_or("(no session)") + " then " + asker.value_or("(no session)"));
            // Declared outside the inner block, so that the lock outlives the holder's environment
            // and is still held when the asker tries.
            std::unique_ptr<platform::InstanceLock> held;
            {
                ScopedEnvironment env("XDG_RUNTIME_DIR", holder ? holder->c_str() : nullptr);
                auto first = platform::InstanceLock::TryAcquireForFolder("tovrin40", windows.Path());
                ASSERT_TRUE(first) << first.Reason();
                held = std::move(*first);
                ASSERT_NE(held, nullptr);
            }
            ScopedEnvironment env("XDG_RUNTIME_DIR", asker ? asker->c_str() : nullptr);
            // The same folder by another path.
            auto second = platform::InstanceLock::TryAcquireForFolder("tovrin40", windows / "." / "");
            ASSERT_TRUE(second) << second.Reason();
            // Success with a null pointer: the lock in the folder was reached and found taken,
            // whichever session the asker has.
            EXPECT_EQ(*second, nullptr) << "a second instance on the same Windows folder";
            auto beside = platform::InstanceLock::TryAcquireForFolder("tovrin40", other.Path());
            ASSERT_TRUE(beside) << beside.Reason();
            EXPECT_NE(*beside, nullptr) << "another Windows folder, another lock";
        }
    }
    // The lock went into the Windows folder itself, and its file remains after the last release.
    EXPECT_TRUE(fs::exists(windows / "tovrin40.lock"));
}

TEST(InstanceLock, AWindowsFolderThatCannotHoldItFallsBackToTheSession)
{
    TempFolder runtime, folder;
    Touch(folder / "plain");
    // A path beneath a plain file cannot be created by any user, root included, so the test does
    // not depend on permissions.
    const fs::path unusable = folder / "plain" / "windows";
    {
        ScopedEnvironment env("XDG_RUNTIME_DIR", runtime.Path().c_str());
        auto first = platform::InstanceLock::TryAcquireForFolder("tovrin40", unusable);
        ASSERT_TRUE(first) << first.Reason();
        ASSERT_NE(*first, nullptr);
        // The path is computed from the current environment and must be asked for while
        // XDG_RUNTIME_DIR is still set.
        EXPECT_EQ(platform::SessionInstanceLockPath("tovrin40", unusable).parent_path(), runtime / "copiva");
        EXPECT_TRUE(fs::exists(platform::SessionInstanceLockPath("tovrin40", unusable)));
        auto second = platform::InstanceLock::TryAcquireForFolder("tovrin40", unusable);
        ASSERT_TRUE(second) << second.Reason();
        // The session's lock excludes a second instance just as the folder's own does.
        EXPECT_EQ(*second, nullptr);
    }
    // Without a session there is no second place to try, so the failure carries the reason from
    // the Windows folder and names the lock file there.
    ScopedEnvironment env("XDG_RUNTIME_DIR", nullptr);
    auto attempt = platform::InstanceLock::TryAcquireForFolder("tovrin40", unusable);
    ASSERT_FALSE(attempt) << "nowhere to lock is a failure, not another instance";
    EXPECT_NE(attempt.Reason().find((unusable / "tovrin40.lock").string()), std::string::npos) << attempt.Reason();
}

}
