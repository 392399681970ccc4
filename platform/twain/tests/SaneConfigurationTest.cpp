// Which SANE configuration the source manager reads: the system's by
// default, the one SANE_CONFIG_DIR names otherwise. Each case lists the
// sources in a program of its own (SANE reads its configuration once per
// process) with a private HOME, working folder and /etc/sane.d.

#include "testsupport/ChildProcess.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCannotIsolate = 77;

void WriteTestBackendConfiguration(const std::filesystem::path& folder, const char* backends, int devices)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "dll.conf") << backends;
    std::ofstream(folder / "test.conf") << "number_of_devices " << devices
                                        << "\ngeometry_max 300.0\ngeometry_quant 0.0\n";
}

TEST(SaneConfiguration, SystemsUnlessSaneConfigDirNamesAnother)
{
    TempFolder root;
    const auto systemFolder = root / "etc-sane.d";
    const auto ownFolder = root / "own";
    const auto home = root / "home";
    std::filesystem::create_directories(home);
    // Two test devices, where the build tree's private configuration has one.
    WriteTestBackendConfiguration(systemFolder, "test\n", 2);
    WriteTestBackendConfiguration(ownFolder, "# no backend\n", 1);

    struct Case {
        const char* what;
        bool ownConfiguration;
        std::vector<std::string> expected;
    };
    for (const Case& c : { Case { "system configuration",
                                  false,
                                  { "Sample Page", "Noname frontend-tester", "Noname frontend-tester (2)" } },
                           Case { "SANE_CONFIG_DIR", true, { "Sample Page" } } }) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> environment { "HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                               "COPIVA_SAMPLE_PAGE=" + (root / "none.ppm").string() };
        if (c.ownConfiguration) environment.push_back("SANE_CONFIG_DIR=" + ownFolder.string());
        const ProgramRun listing
            = RunProgram({ COPIVA_TEST_LISTER, COPIVA_TEST_WINDOWS_DIR, systemFolder.string() }, environment, home);
        if (listing.exitCode == kCannotIsolate && geteuid() != 0)
            GTEST_SKIP() << "a private /etc/sane.d needs a mount namespace (root)";
        ASSERT_EQ(listing.exitCode, 0);
        EXPECT_EQ(listing.Lines(), c.expected);
    }
}

}

namespace {

// A copy of the sample page never waits for SANE: only a caller that looks
// past the built-in source has the backends list their devices.
TEST(SaneConfiguration, OnlyALookPastTheBuiltInSourceListsSaneDevices)
{
    TempFolder root;
    const auto config = root / "sane";
    const auto log = root / "listings.txt";
    WriteTestBackendConfiguration(config, "slowtest\n", 1);
    const std::vector<std::string> environment { "HOME=" + root.Path().string(), "SANE_CONFIG_DIR=" + config.string(),
                                                 "LD_LIBRARY_PATH=" COPIVA_TEST_SANE_BACKENDS,
                                                 "COPIVA_SLOW_BACKEND_LOG=" + log.string() };

    const ProgramRun sample
        = RunProgram({ COPIVA_TEST_LISTER, "--built-in", COPIVA_TEST_WINDOWS_DIR }, environment, root.Path());
    ASSERT_EQ(sample.exitCode, 0);
    EXPECT_EQ(sample.Lines(), std::vector<std::string> { "Sample Page" });
    EXPECT_FALSE(std::filesystem::exists(log)) << "SANE listed its devices for the sample page";

    const ProgramRun all = RunProgram({ COPIVA_TEST_LISTER, COPIVA_TEST_WINDOWS_DIR }, environment, root.Path());
    ASSERT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.Lines(), (std::vector<std::string> { "Sample Page", "Copiva Slow Flatbed" }));
    EXPECT_TRUE(std::filesystem::exists(log));
}

// A listing that takes seconds holds up no one who wants the built-in
// source, e.g. a copy of the sample page while the window lists scanners.
TEST(SaneConfiguration, TheBuiltInSourceOpensWhileSaneIsListing)
{
    TempFolder root;
    const auto config = root / "sane";
    const auto log = root / "listings.txt";
    WriteTestBackendConfiguration(config, "slowtest\n", 1);
    const ProgramRun run
        = RunProgram({ COPIVA_TEST_LISTER, "--while-listing", log.string(), COPIVA_TEST_WINDOWS_DIR },
                     { "HOME=" + root.Path().string(), "SANE_CONFIG_DIR=" + config.string(),
                       "LD_LIBRARY_PATH=" COPIVA_TEST_SANE_BACKENDS, "COPIVA_SLOW_BACKEND_LOG=" + log.string() },
                     root.Path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Lines(), (std::vector<std::string> { "during", "Sample Page", "Copiva Slow Flatbed" }));
}

}
