// Which SANE configuration the source manager reads: the system's by
// default, the one SANE_CONFIG_DIR names otherwise. Each case lists the
// sources in a program of its own (SANE reads its configuration once per
// process) with a private HOME, working folder and /etc/sane.d.

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCannotIsolate = 77;

struct Listing {
    int exitCode = -1;
    std::vector<std::string> names;
};

// Runs the lister with exactly the environment given and its output read.
Listing RunLister(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  const std::filesystem::path& workingFolder)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(workingFolder.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Listing listing;
    listing.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) listing.names.push_back(line);
    return listing;
}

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
        const Listing listing
            = RunLister({ COPIVA_TEST_LISTER, COPIVA_TEST_WINDOWS_DIR, systemFolder.string() }, environment, home);
        if (listing.exitCode == kCannotIsolate && geteuid() != 0)
            GTEST_SKIP() << "a private /etc/sane.d needs a mount namespace (root)";
        ASSERT_EQ(listing.exitCode, 0);
        EXPECT_EQ(listing.names, c.expected);
    }
}

}
