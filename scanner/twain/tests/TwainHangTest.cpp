// A scanner that stops answering in the middle of a scan (a backend of the
// tests' own that waits in sane_read): the watch cancels it after the
// answer limit and the scan fails in those words; a cancel from another
// thread ends the wait at once, as a cancel; one whose backend ignores the
// cancel is counted as hung, so that the program can give its thread up.

#include "ScannerKind.h"

#include "scanner/ScannerExceptions.h"
#include "scanner/TwainScanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char* kSilentScanner = "Copiva Silent Flatbed";

// The build's source manager.
std::string WindowsFolder()
{
    if (const char* program = std::getenv("COPIVA_BUILD_PROGRAM_DIR")) return std::string(program) + "/windows";
    return COPIVA_TEST_WINDOWS_DIR;
}

scanner_kind::SaneSetUp HangingScanner(std::vector<std::string> environment)
{
    environment.push_back("LD_LIBRARY_PATH=" COPIVA_TEST_SANE_BACKENDS);
    environment.push_back("COPIVA_WINDOWS_DIR=" + WindowsFolder());
    return { "hangtest\n", std::move(environment) };
}

// What a whole scan ended with: "done", "cancel" or "failure: <text>".
std::string ScanToTheEnd(TwainScanner& scanner)
{
    try {
        scanner.Reset();
        scanner.SetResolution(IntPair(300, 300));
        if (ScanStrip* strip = scanner.StartScan(); !strip) return "no strip";
        while (!scanner.ReadStrip()) { }
        return "done";
    } catch (const ScannerCancelException&) {
        return "cancel";
    } catch (const ScannerException& error) {
        return std::string("failure: ") + error.what();
    }
}

// The backend's log, as the child got it from its parent.
std::filesystem::path HangLog()
{
    const char* log = std::getenv("COPIVA_HANG_LOG");
    return log ? log : "";
}

bool FileSays(const std::filesystem::path& file, std::string_view line)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(line) != std::string::npos;
}

TEST(TwainHang, AScannerThatStopsAnsweringFailsAtTheLimit)
{
    // Mid-image, and before the first byte.
    for (const char* after : { "3000", "0" }) {
        SCOPED_TRACE(after);
        COPIVA_RUN_AS_SCANNER_KIND(
            "",
            HangingScanner({ "COPIVA_SCANNER_ANSWER_LIMIT_MS=700", std::string("COPIVA_HANG_AFTER_BYTES=") + after }));
        TwainScanner scanner(kSilentScanner, nullptr);
        ASSERT_EQ(ScanToTheEnd(scanner),
                  "failure: can not receive data from the scanner: el escáner dejó de responder");
        EXPECT_EQ(HungTwainScans(), 0) << "the backend came back from its cancel";
    }
}

TEST(TwainHang, ACancelFromAnotherThreadEndsTheWaitAsACancel)
{
    const TempFolder folder;
    const auto log = folder / "hang.log";
    COPIVA_RUN_AS_SCANNER_KIND("", HangingScanner({ "COPIVA_HANG_LOG=" + log.string() }));
    const auto waits = HangLog();
    std::atomic<bool> ended { false };
    std::string ending;
    {
        const std::jthread cancel([&] {
            // Once the scan waits: the answer limit is a minute away.
            while (!ended && !FileSays(waits, "waits")) std::this_thread::sleep_for(10ms);
            CancelTwainScans();
        });
        try {
            TwainScanner scanner(kSilentScanner, nullptr);
            ending = ScanToTheEnd(scanner);
        } catch (const ScannerException& error) {
            ending = error.what();
        }
        ended = true;
    }
    EXPECT_EQ(ending, "cancel");
    // The scanner scans again after the cancel.
    EXPECT_EQ(HungTwainScans(), 0);
}

TEST(TwainHang, AScannerThatIgnoresItsCancelIsCountedAsHung)
{
    const TempFolder folder;
    const auto log = folder / "hang.log";
    COPIVA_RUN_AS_SCANNER_KIND("",
                               HangingScanner({ "COPIVA_SCANNER_ANSWER_LIMIT_MS=500", "COPIVA_HANG_IGNORES_CANCEL=1",
                                                "COPIVA_HANG_LOG=" + log.string() }));
    // The scan's thread is given up on, as the program does.
    std::thread([] {
        try {
            TwainScanner scanner(kSilentScanner, nullptr);
            ScanToTheEnd(scanner);
        } catch (const ScannerException&) {
        }
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (HungTwainScans() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(FileSays(HangLog(), "waits"));
    EXPECT_EQ(HungTwainScans(), 1);
    // The hung scanner is not opened again.
    EXPECT_THROW(TwainScanner(kSilentScanner, nullptr), ScannerException);
    // The thread stays in the backend when the child ends.
}

}
