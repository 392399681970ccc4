// An installed program folder that the user may not write to: the programs
// keep their files in the user's own copies, seeded at first start, and the
// installation stays untouched.

#include "testsupport/ChildProcess.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Opening follows links, so a linked file yields its target's text. A file that cannot be opened
// reads as an empty string.
std::string Text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the text of an existing file. Opening follows links, so writing to a seeded link would
// change the installation; the tests write only to seeded files that are copies.
void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Every file under the folder with its text (links by their target).
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Links are tested first because is_regular_file follows them, and a link to a file would
        // otherwise be recorded by its text. Folders get no entry of their own.
        if (entry.is_symlink())
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            contents[name] = Text(entry.path());
    }
    return contents;
}

// A small installed program folder: the probe program, its data and its
// Windows folder with a library and the default WIN.INI.
void LayOutInstallation(const fs::path& program)
{
    fs::create_directories(program);
    // The probe has to sit inside the installation, because without an override the program folder
    // is the one that holds the executable.
    fs::copy_file(COPIVA_TEST_FOLDERS_PROBE, program / "folders_probe");
    Write(program / "twainmap.dat", "Sample Page\nSAMPLE.DAT\n\n");
    Write(program / "data" / "profiles" / "index.dat", "installed profiles\n");
    Write(program / "windows" / "WIN.INI", "[Copiva PDF]\n");
    Write(program / "windows" / "TWAIN_32.DLL", "library");
    Write(program / "windows" / "TWAIN_32" / "KDFB" / "HXDRV32B.INI", "[driver]\n");
}

TEST(UserFolders, SeedingCopiesWhatTheUserChangesAndLinksTheRest)
{
    TempFolder root;
    const fs::path program = root / "program";
    LayOutInstallation(program);
    const fs::path data = root / "data", config = root / "config";
    // Both seeding calls give a result that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(platform::SeedProgramFolder(program, data));
    ASSERT_FALSE(platform::SeedWindowsFolder(program / "windows", config));

    EXPECT_TRUE(fs::is_symlink(data / "twainmap.dat"));
    EXPECT_TRUE(fs::is_symlink(data / "folders_probe"));
    // The Windows folder is left out of the data folder, as it is seeded separately into the
    // config folder.
    EXPECT_FALSE(fs::exists(data / "windows"));
    EXPECT_FALSE(fs::is_symlink(data / "data" / "profiles" / "index.dat"));
    EXPECT_EQ(Text(data / "data" / "profiles" / "index.dat"), "installed profiles\n");
    EXPECT_TRUE(fs::is_symlink(config / "TWAIN_32.DLL"));
    EXPECT_FALSE(fs::is_symlink(config / "WIN.INI"));
    // An INI file is copied even two folders down, while the DLL beside those folders is only
    // linked.
    EXPECT_FALSE(fs::is_symlink(config / "TWAIN_32" / "KDFB" / "HXDRV32B.INI"));

    // A later start keeps what the user changed and adds what is new.
    Write(config / "WIN.INI", "[windows]\ndevice=Mine\n");
    Write(data / "data" / "profiles" / "index.dat", "with my profile\n");
    Write(program / "data" / "profiles" / "new.dat", "new\n");
    // Removing the link shows that the second seeding restores a missing entry, while existing
    // files keep the user's text.
    fs::remove(data / "twainmap.dat");
    ASSERT_FALSE(platform::SeedProgramFolder(program, data));
    ASSERT_FALSE(platform::SeedWindowsFolder(program / "windows", config));
    EXPECT_EQ(Text(config / "WIN.INI"), "[windows]\ndevice=Mine\n");
    EXPECT_EQ(Text(data / "data" / "profiles" / "index.dat"), "with my profile\n");
    EXPECT_EQ(Text(data / "data" / "profiles" / "new.dat"), "new\n");
    EXPECT_TRUE(fs::is_symlink(data / "twainmap.dat"));
}

TEST(UserFolders, ComeFromXdgVariablesOrHome)
{
    // Stays set for both blocks, since the second also falls back to it for the data folder.
    ScopedEnvironment home("HOME", "/home/ana");
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", nullptr), data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(platform::UserConfigFolder(), fs::path("/home/ana/.config/copiva"));
        EXPECT_EQ(platform::UserDataFolder(), fs::path("/home/ana/.local/share/copiva"));
    }
    {
        // A relative value is treated as if it were unset, so only the config folder moves here.
        ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg"), data("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(platform::UserConfigFolder(), fs::path("/cfg/copiva"));
        EXPECT_EQ(platform::UserDataFolder(), fs::path("/home/ana/.local/share/copiva"));
    }
}

// The probe runs from the installation, once writable (the build tree, an
// install of the user's own) and once read-only.
TEST(UserFolders, ReadOnlyInstallationSendsTheProgramsFilesToTheUsersFolders)
{
    struct Case {
        const char* what;
        bool readOnly;
    };
    // The writable case comes first, so it has been checked in full even if the read-only one is
    // skipped.
    for (const Case& c : { Case { "writable", false }, Case { "read-only", true } }) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        const fs::path program = root / "program", home = root / "home";
        LayOutInstallation(program);
        fs::create_directories(home);
        // Taken before the run, to be compared with the folder afterwards; a new, changed or
        // removed file would show up as a difference.
        const auto before = Contents(program);

        std::vector<std::string> arguments { (program / "folders_probe").string() };
        if (c.readOnly) arguments.push_back("--read-only");
        // HOME points into the temporary folder, so whatever the probe creates for the user lands
        // there and not in the real home.
        const ProgramRun run = RunProgram(arguments, { "HOME=" + home.string() }, home);
        // Exit code 77 leads to a skip only without root rights; as root it reaches the assertion
        // below and fails the test.
        if (run.exitCode == 77 && geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
        ASSERT_EQ(run.exitCode, 0);
        const auto lines = run.Lines();
        // The first line is the program folder as the probe sees it, the second its Windows
        // folder.
        ASSERT_EQ(lines.size(), 2u);

        if (!c.readOnly) {
            EXPECT_EQ(lines[0], program.string());
            EXPECT_EQ(lines[1], (program / "windows").string());
            // From a writable installation no user folders may be created at all.
            EXPECT_FALSE(fs::exists(home / ".config"));
            EXPECT_FALSE(fs::exists(home / ".local"));
            continue;
        }
        const fs::path data = home / ".local/share/copiva", config = home / ".config/copiva";
        EXPECT_EQ(lines[0], data.string());
        EXPECT_EQ(lines[1], config.string());
        EXPECT_EQ(Contents(program), before) << "nothing is written under the installation";
        // The installed section comes first and the device entry after it, so the file was seeded
        // before the entry was added.
        EXPECT_EQ(Text(config / "WIN.INI"), "[Copiva PDF]\n[windows]\ndevice=Copiva PDF,winspool,PDF:\n");
        EXPECT_EQ(Text(data / "data" / "profiles" / "index.dat"), "installed profiles\n");
        // The link holds the full path into the installation, so the library itself is not
        // duplicated.
        EXPECT_EQ(fs::read_symlink(config / "TWAIN_32.DLL"), program / "windows" / "TWAIN_32.DLL");
    }
}

}
