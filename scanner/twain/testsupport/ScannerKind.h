#pragma once

// Kinds of scanner that people own (a sheet-fed or hand-held one, one that
// pads its lines, one with a feeder, one that jams), played by SANE's test
// backend through lines of its test.conf. SANE reads test.conf once per
// process, so a test of one kind runs again in a process of its own:
//
//     TEST(Scan, OfAHandHeldScanner)
//     {
//         COPIVA_RUN_AS_SCANNER_KIND("hand-scanner true\n");
//         ... the test, in a process whose SANE is that scanner ...
//     }
//
// COPIVA_RUN_AS_SCANNER_KIND(testConf, SaneSetUp) adds backends and
// environment (a scanner of the tests' own that stops answering, say).
//
// In the test's own process the macro runs the test again in a child with a
// private SANE configuration folder, reports what the child reported and
// returns; in the child it does nothing and the test goes on.

#include "testsupport/ChildProcess.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace scanner_kind {

inline constexpr const char* kTestVariable = "COPIVA_SCANNER_KIND_TEST";
inline constexpr const char* kFolderVariable = "COPIVA_SCANNER_KIND_SANE";

// The base every kind starts from: one device with a letter-size bed.
inline constexpr std::string_view kBaseTestConf = "number_of_devices 1\ngeometry_max 300.0\ngeometry_quant 0.0\n";

// The longest a child may take. SANE's test device can hang for good when a
// scan is cancelled while its reader thread is still starting or ending (it
// cancels the thread asynchronously, inside the C library's allocator);
// scanimage meets that too. Such a child is ended and run once more.
inline constexpr std::chrono::seconds kChildLimit { 30 };
// The hang comes more often on a loaded machine (one child in five has
// been seen to hang under the whole suite): enough attempts that a test
// fails only for a fault of ours.
inline constexpr int kAttempts = 6;

inline std::string CurrentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Backends besides the test device, and the child's further environment:
// a backend of the tests' own (libsane-NAME.so.1 in a folder that
// LD_LIBRARY_PATH names, where SANE's dll backend finds it) named in
// dll.conf.
struct SaneSetUp {
    std::string dllConf = "test\n";
    std::vector<std::string> environment;
};

// Null in the child (its SANE configuration is then in place); otherwise the
// child's run.
inline std::optional<ProgramRun> RunAsScannerKind(std::string_view testConf, const SaneSetUp& setUp = {})
{
    const std::string test = CurrentTestName();
    if (const char* running = std::getenv(kTestVariable); running && test == running) {
        setenv("SANE_CONFIG_DIR", std::getenv(kFolderVariable), 1);
        return std::nullopt;
    }
    const TempFolder folder;
    std::ofstream(folder / "dll.conf") << setUp.dllConf;
    std::ofstream(folder / "test.conf") << kBaseTestConf << testConf;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view line(*entry);
        if (line.starts_with(kTestVariable) || line.starts_with(kFolderVariable) || line.starts_with("LANGUAGE=")
            || line.starts_with("LC_ALL="))
            continue;
        environment.emplace_back(line);
    }
    for (const std::string& entry : setUp.environment) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&name](const std::string& e) { return e.starts_with(name); });
        environment.push_back(entry);
    }
    environment.push_back(std::string(kTestVariable) + "=" + test);
    environment.push_back(std::string(kFolderVariable) + "=" + folder.Path().string());
    // SANE's own words in the language the tests expect.
    environment.emplace_back("LC_ALL=C.UTF-8");
    environment.emplace_back("LANGUAGE=C");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ProgramRun run;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        run = RunProgram({ self, "--gtest_filter=" + test }, environment, std::filesystem::current_path(), kChildLimit);
        if (!run.endedAtLimit) break;
        std::cerr << "the child of " << test << " hung in SANE's test device and was ended (attempt " << attempt
                  << ")\n";
    }
    if (run.signal != 0) run.output += "\nthe child was ended by signal " + std::to_string(run.signal) + "\n";
    return run;
}

}

#define COPIVA_RUN_AS_SCANNER_KIND(...)                                                                                \
    if (const auto copivaKindRun = scanner_kind::RunAsScannerKind(__VA_ARGS__)) {                                      \
        if (copivaKindRun->output.find("[  SKIPPED ] 1 test") != std::string::npos)                                    \
            GTEST_SKIP() << copivaKindRun->output;                                                                     \
        EXPECT_EQ(copivaKindRun->exitCode, 0) << copivaKindRun->output;                                                \
        EXPECT_NE(copivaKindRun->output.find("[  PASSED  ] 1 test"), std::string::npos) << copivaKindRun->output;      \
        return;                                                                                                        \
    }
