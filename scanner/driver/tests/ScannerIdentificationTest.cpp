/*
 * Tests how a scanner's model is found, at two levels. The BidiChannel tests run on the in-process
 * fake, queue the reply bytes and compare the exact driver calls or the exception text. The
 * QueryScannerName tests go through the folders named by environment variables, mostly with the
 * emulated library and a scanners.dat in place, and check the answer together with the
 * 32-character name buffer.
 */
#include "EmulatedDriverFolder.h"
#include "FakeDriver.h"

#include "platform/Sleep.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerIdentification.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using ::testing::ElementsAre;

namespace {

// Stops at 32 characters even if no null was written, so a missing terminator shows as a wrong
// name and not as a read past the array.
std::string Name(const char (&name)[32]) { return std::string(name, strnlen(name, sizeof name)); }

class BidiChannelTest : public ::testing::Test {
protected:
    // The fake's state is global, so replies and calls of an earlier test would otherwise leak
    // into this one.
    void SetUp() override { fake::ResetState(); }
};

// The header's last two bytes hold the data length, low byte first: 03 00 makes the second read
// ask for exactly 3 bytes.
TEST_F(BidiChannelTest, IdentifySendsTheCommandAndReadsHeaderThenData)
{
    fake::State().replies = { 0x02, 0x00, 0x03, 0x00, 'a', 'b', 'c' };
    BidiChannel channel(fake::Library());
    std::string model;
    channel.Identify(model);
    EXPECT_EQ(model, "Unknown Scanner");
    EXPECT_THAT(fake::State().calls, ElementsAre("PMGetScannerStatus", "PMWrite 1B 49", "PMRead 4", "PMRead 3"));
}

// One way for Identify to fail: the bytes queued as the reply, whether the command is refused, and
// the exact text expected in the exception.
struct ChannelFailure {
    const char* name;
    std::vector<std::uint8_t> replies;
    bool refuseWrite;
    const char* message;
};

class BidiChannelFailure : public BidiChannelTest, public ::testing::WithParamInterface<ChannelFailure> { };

TEST_P(BidiChannelFailure, IsABidiExceptionWithItsText)
{
    fake::State().replies.assign(GetParam().replies.begin(), GetParam().replies.end());
    fake::State().refuseWrite = GetParam().refuseWrite;
    BidiChannel channel(fake::Library());
    std::string model;
    try {
        channel.Identify(model);
        // Reached only if Identify returns normally, which would mean the failure went unnoticed.
        FAIL();
    } catch (const BidiException& e) {
        EXPECT_EQ(e.GetMessage(), GetParam().message);
    }
}

// The text tells which step failed. In dataShort the header is good and promises 5 bytes but 2
// follow, so the second read fails with its own message; a short header, a first byte other than
// 0x02 or a status of 0x80 all give the general read message.
INSTANTIATE_TEST_SUITE_P(
    Cases, BidiChannelFailure,
    ::testing::Values(
        ChannelFailure { "refusedCommand", {}, true, "Can't write command to scanner\r\n" },
        ChannelFailure { "noHeader", { 0x02, 0x00 }, false, "Can't read from scanner\r\n" },
        ChannelFailure { "notStx", { 0x15, 0x00, 0x00, 0x00 }, false, "Can't read from scanner\r\n" },
        ChannelFailure { "errorStatus", { 0x02, 0x80, 0x00, 0x00 }, false, "Can't read from scanner\r\n" },
        ChannelFailure {
            "dataShort", { 0x02, 0x00, 0x05, 0x00, 1, 2 }, false, "Can't read info data from scanner\r\n" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BidiChannelTest, OpeningNeedsTheThreeEntriesAndAReadyScanner)
{
    // The first three rounds each take away one entry; the last leaves all in place and reports
    // status 0 instead.
    for (const char* missing : { "PMRead", "PMWrite", "PMGetScannerStatus", "" }) {
        // Clears the missing name and the freed flag of the previous round, so each round proves
        // its own case.
        fake::ResetState();
        if (*missing)
            fake::State().missing.insert(missing);
        else
            fake::State().status = 0;
        EXPECT_THROW(BidiChannel channel(fake::Library()), BidiException) << missing;
        // A constructor that throws gets no destructor call, so this checks that the library
        // handed to it is released all the same.
        EXPECT_TRUE(fake::State().freed) << missing;
    }
}

TEST_F(BidiChannelTest, ResetSendsAtThenReadsTheAck)
{
    // Writes the wait into the same list as the driver calls, so the order of command, pause and
    // read can be checked as one sequence.
    auto previous
        = platform::SetSleepHook([](unsigned ms) { fake::State().calls.push_back("Sleep " + std::to_string(ms)); });
    fake::State().replies = { scannerdriver::kAck };
    BidiChannel channel(fake::Library());
    channel.Reset();
    EXPECT_THAT(fake::State().calls, ElementsAre("PMGetScannerStatus", "PMWrite 1B 40", "Sleep 100", "PMRead 1"));
    // The first Reset used up the only queued reply, so this one has no acknowledgement to read.
    EXPECT_THROW(channel.Reset(), BidiException);
    // The hook is put back so that later tests don't add sleeps to the fake's calls.
    platform::SetSleepHook(previous);
}

TEST(ProgramFolder, HasNoTrailingSeparator)
{
    ScopedEnvironment env("COPIVA_PROGRAM_DIR", "/opt/app/");
    EXPECT_EQ(ProgramFolder().GetPath(), "/opt/app");
}

TEST(QueryScannerName, NoDriverLibraryFindsNoScanner)
{
    TempFolder windows;
    ScopedEnvironment env("COPIVA_WINDOWS_DIR", windows.Path().c_str());
    char name[32];
    // The filler shows whether the name is written and terminated: without a null, the x's would
    // follow it in the comparison.
    std::memset(name, 'x', sizeof name);
    std::string trace;
    SetScannerTrace(&trace);
    EXPECT_EQ(QueryScannerName(name), 0);
    // The trace target is a local string, so it is detached before the string goes away.
    SetScannerTrace(nullptr);
    EXPECT_EQ(Name(name), "No Scanner Found");
    EXPECT_EQ(trace, "Can't open scanner\r\n");
}

// The build tree as installed: the library in the Windows folder, scanners.dat
// in the program folder.
TEST(QueryScannerName, IdentifiesTheInstalledEmulatedScanner)
{
    const char* program = COPIVA_INSTALLED_PROGRAM_DIR;
    ScopedEnvironment programEnv("COPIVA_PROGRAM_DIR", program);
    ScopedEnvironment windowsEnv("COPIVA_WINDOWS_DIR", (std::filesystem::path(program) / "windows").c_str());
    char name[32];
    EXPECT_EQ(QueryScannerName(name), 1);
    EXPECT_EQ(Name(name), "KALDO FB-850");
}

// The model named in the scanner description file beside scanners.dat is the
// one the identification answers, so the scanner list can find the file.
TEST(QueryScannerName, TheInstalledDescriptionNamesTheSameModel)
{
    const std::filesystem::path program = COPIVA_INSTALLED_PROGRAM_DIR;
    std::ifstream description(program / "data/Scanners/FB850.DAT");
    ASSERT_TRUE(description);
    std::string display, identity;
    // The first line is read only to get past it; the identity is on the second.
    std::getline(description, display);
    std::getline(description, identity);
    // getline removes the line feed but keeps the carriage return of a CR LF ending, which would
    // spoil the comparison.
    if (!identity.empty() && identity.back() == '\r') identity.pop_back();
    EXPECT_EQ(identity, "KALDO FB-850");
}

// The emulated library's configuration and the scanners.dat text, with the expected answer and
// name. An answer of 1 means a scanner replied, even if its model is unknown.
struct QueryCase {
    const char* name;
    const char* config;
    const char* scannersDat;
    int answer;
    const char* model;
};

class QueryScannerNameCase : public ::testing::TestWithParam<QueryCase> { };

TEST_P(QueryScannerNameCase, AnswersTheModelOrNoScanner)
{
    // Must come before the query and outlive it, since it sets the two folder variables and holds
    // the library copy.
    EmulatedDriverFolder folder(GetParam().config);
    folder.WriteProgramFile("scanners.dat", GetParam().scannersDat);
    char name[32];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(QueryScannerName(name), GetParam().answer);
    EXPECT_EQ(Name(name), GetParam().model);
}

// In checkedByte both entries ask for 4 identity bytes, then for a value at position 2, counted
// from zero. That byte is 03, so Other, wanting 9, is passed over and Mine matches. In unknown the
// identity has 3 bytes where Mine asks for 4, so nothing matches, yet the answer stays 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryScannerNameCase,
    ::testing::Values(QueryCase { "checkedByte", "Identity = 01 02 03 04\n", "Other\n4 2 9\nMine\n4 2 3\n", 1, "Mine" },
                      QueryCase { "unknown", "Identity = 01 02 03\n", "Mine\n4\n", 1, "Unknown Scanner" },
                      // A name of 32 characters or more is cut to 31 and terminated.
                      QueryCase { "longName", "Identity = 01\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n1\n", 1,
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234" },
                      QueryCase { "badHeader", "Identity = 01\nBadHeader = 1\n", "Mine\n1\n", 0, "No Scanner Found" },
                      QueryCase { "notReady", "Identity = 01\nNotReady = 1\n", "Mine\n1\n", 0, "No Scanner Found" },
                      QueryCase { "refusedCommand", "Identity = 01\nRefuseCommands = 1\n", "Mine\n1\n", 0,
                                  "No Scanner Found" }),
    [](const auto& info) { return std::string(info.param.name); });

// The byte count in the trace is the length of the configured identity, here 3. The string is
// compared whole, so the tabs, the CR LF endings and the order of the fields count too.
TEST(QueryScannerName, TraceRecordsTheReplyHeader)
{
    EmulatedDriverFolder folder("Identity = 0A 0B 0C\n");
    folder.WriteProgramFile("scanners.dat", "Mine\n3\n");
    std::string trace;
    SetScannerTrace(&trace);
    char name[32];
    EXPECT_EQ(QueryScannerName(name), 1);
    SetScannerTrace(nullptr);
    EXPECT_EQ(trace, "STX:\t2\r\nStatus:\t0\r\nBytes:\t3\r\n");
}

}
