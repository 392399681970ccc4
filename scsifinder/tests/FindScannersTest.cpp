/*
 * Runs the finder against a simulated SCSI bus described in a text file, with WIN.INI, folders and
 * OS kind set up separately for each test. Most tests write the bus and settings, then call Find,
 * which checks the raw records and returns them as "target:name" strings. The last test goes
 * through the exported function instead.
 */
#include "ScannerRoutes.h"

#include "platform/OsVersion.h"
#include "platform/Profile.h"
#include "platform/Sleep.h"

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A machine of its own for every test: a bus file, a Windows folder with
// WIN.INI, the ASPI library from the build's program folder, an OS kind and
// a recorded Sleep.
class FinderTest : public ::testing::Test {
protected:
    FinderTest()
        : busFile_(folder_ / "bus.txt"), bus_("COPIVA_SCSI_BUS", busFile_.c_str()),
          windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()),
          program_("COPIVA_PROGRAM_DIR", COPIVA_TEST_PROGRAM_DIR)
    {
        // The hook captures this fixture, so the destructor has to put the previous one back
        // before the members go away.
        previousHook_ = platform::SetSleepHook([this](unsigned ms) { sleeps_.push_back(ms); });
    }
    ~FinderTest() override
    {
        platform::SetSleepHook(previousHook_);
        platform::SetVersionPlatformIdForTesting(std::nullopt);
    }

    // Opening the stream truncates the file, so a later call in the same test replaces the earlier
    // bus entirely.
    void Bus(std::string_view text) { std::ofstream(busFile_, std::ios::binary) << text; }
    void WinIni(std::string_view text) { std::ofstream(folder_ / "WIN.INI", std::ios::binary) << text; }

    // Exactly the six records the callers pass, on the heap so that the
    // sanitizer sees a write past them.
    std::vector<std::string> Find(int platformId)
    {
        // The override lasts until the destructor clears it; a test that wants the OS kind from
        // the environment must not call Find first.
        platform::SetVersionPlatformIdForTesting(platformId);
        auto list = std::make_unique<scannerinfo[]>(kScannerInfoCapacity);
        // Filling with a nonzero byte makes the padding checks below meaningful: zeros there can
        // only have been written by the finder.
        std::memset(list.get(), 0x7F, sizeof(scannerinfo) * kScannerInfoCapacity);
        int count = probix::FindScanners(probix::ScannerList(list.get(), kScannerInfoCapacity));
        EXPECT_GE(count, 0);
        EXPECT_LE(count, kScannerInfoCapacity);
        std::vector<std::string> found;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(list[i].name[24], '\0');
            EXPECT_TRUE(std::all_of(list[i].name + 24, list[i].name + 28, [](char c) { return c == 0; }));
            found.push_back(std::to_string(list[i].target) + ":" + std::string(list[i].name));
        }
        return found;
    }

    // Tells the two kinds of sleep apart by length: 150 is the pause after an INQUIRY, 1 a polling
    // step.
    long Pauses(unsigned ms) const { return std::count(sleeps_.begin(), sleeps_.end(), ms); }

    // Declaration order matters: the folder must exist before the bus path and the environment
    // values built from it.
    TempFolder folder_;
    std::filesystem::path busFile_;
    ScopedEnvironment bus_;
    ScopedEnvironment windows_;
    ScopedEnvironment program_;
    std::function<void(unsigned)> previousHook_;
    std::vector<unsigned> sleeps_;
};

using Found = std::vector<std::string>;

TEST_F(FinderTest, AspiFindsTheScannerOnTheSecondAdapter)
{
    // The disk sits at target 0, which the ASPI route never asks, and has the wrong type as well.
    Bus("adapters 2\n"
        "device 0 0 0 : DISK    BIG DISK        1.0\n"
        "device 1 4 3 : KALDO   FB600 SCANNER   1.00\n");
    EXPECT_EQ(Find(platform::PlatformWindows95), Found({ "4:KALDO   FB600 SCANNER   " }));
    // Targets 1 to 7 of both adapters, each INQUIRY followed by its pause.
    EXPECT_EQ(Pauses(150), 14);
}

TEST_F(FinderTest, AspiQualifiesProcessorsByTheMakersFirstFourLetters)
{
    // Each device line gives adapter, target and device type, then optional settings, then the
    // identity text after the colon.
    struct Case {
        std::string_view device;
        Found found;
    };
    const Case cases[] = {
        { "device 0 2 3 : KALDO   FB600 SCANNER   1.00", { "2:KALDO   FB600 SCANNER   " } },
        { "device 0 2 3 : KALDEMARXL-2            ", { "2:KALDEMARXL-2            " } },
        { "device 0 2 3 : KALX    FB600 SCANNER   ", {} },
        { "device 0 2 6 : KALDO   FB600 SCANNER   ", {} },          // a scanner device, not a processor
        { "device 0 2 3 status=2 : KALDO   FB600 SCANNER   ", {} }, // CHECK CONDITION
        // ASPI tells no transfer count: what did not arrive reads as NUL, never as old bytes.
        { "device 0 2 3 length=20 : KALDO   FB600 SCANNER   ", { "2:KALDO   FB60" } },
        { "device 0 2 3 additional=10 : KALDO   FB600 SCANNER   ", {} }, // claims too little
        { "device 0 2 3 lun=1 : KALDO   FB600 SCANNER   ", {} },         // only LUN 0 is asked
    };
    for (const Case& c : cases) {
        Bus("adapters 1\n" + std::string(c.device) + "\n");
        EXPECT_EQ(Find(platform::PlatformWindows95), c.found) << c.device;
    }
}

TEST_F(FinderTest, AspiFillsNoMoreThanTheCallersRecords)
{
    // Eight devices qualify for six records, so target 7 and the whole second adapter must go
    // unreported.
    std::string bus = "adapters 2\n";
    for (int target = 1; target <= 7; ++target)
        bus += "device 0 " + std::to_string(target) + " 3 : KALDO   FB60" + std::to_string(target) + " SCANNER   \n";
    bus += "device 1 1 3 : KALDO   FB700 SCANNER   \n";
    Bus(bus);
    Found found = Find(platform::PlatformWindows95);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found.front(), "1:KALDO   FB601 SCANNER   ");
    EXPECT_EQ(found.back(), "6:KALDO   FB606 SCANNER   ");
}

TEST_F(FinderTest, AspiWaitForAHungDeviceIsBounded)
{
    Bus("adapters 1\ndevice 0 2 3 pending : KALDO   HUNG\ndevice 0 3 3 : KALDO   FB600 SCANNER   \n");
    EXPECT_EQ(Find(platform::PlatformWindows95), Found({ "3:KALDO   FB600 SCANNER   " }));
    EXPECT_GT(Pauses(1), 0);
    // The route sends two requests per target, yet the limit is that of one full wait, so at most
    // one request to the hung device may run to its timeout.
    EXPECT_LE(Pauses(1), 10000);
}

TEST_F(FinderTest, AspiWithoutTheLibraryOrAdaptersFindsNothing)
{
    // An empty bus file stands for a machine without adapters.
    Bus("");
    EXPECT_TRUE(Find(platform::PlatformWindows95).empty());
    // The program folder now points at the temporary folder, which is also the Windows folder, so
    // neither search place has the library. The bus below does hold a matching device, which
    // leaves the missing library as the only reason to find nothing.
    ScopedEnvironment elsewhere("COPIVA_PROGRAM_DIR", folder_.Path().c_str());
    Bus("adapters 1\ndevice 0 2 3 : KALDO   FB600 SCANNER   \n");
    EXPECT_TRUE(Find(platform::PlatformWindows95).empty());
}

TEST_F(FinderTest, ScannerDevicesFollowTheWinIniSettings)
{
    Bus("adapters 1\n"
        "device 0 2 6 : OTHER   SCANNER         \n"
        "device 0 3 6 : ANY     VENDOR AT 3     \n"
        "device 0 5 3 : KALDO   FB600 SCANNER   \n");
    struct Case {
        std::string_view winIni;
        Found found;
    };
    // The cases cover each section alone, the first section's id winning over the second's, the id
    // and the type falling back separately, and settings that switch the route off or match no
    // device.
    const Case cases[] = {
        { "[KDSCDRV]\nDriverType=0\nDriverID=3\n", { "3:ANY     VENDOR AT 3     " } },
        { "[KDFBDRV]\nDriverType=0\nDriverId=5\n", { "5:KALDO   FB600 SCANNER   " } },
        { "[KDFBDRV]\nDriverType=0\nDriverId=5\n[KDSCDRV]\nDriverID=3\n", { "5:KALDO   FB600 SCANNER   " } },
        { "[KDFBDRV]\nDriverType=0\n[KDSCDRV]\nDriverID=2\n", { "2:OTHER   SCANNER         " } },
        { "[KDFBDRV]\nDriverType=1\nDriverId=5\n", {} },
        { "[KDFBDRV]\nDriverType=2\n[KDSCDRV]\nDriverType=1\nDriverID=3\n", {} },
        { "[KDFBDRV]\nDriverType=0\n", {} },
        { "[KDFBDRV]\nDriverType=0\nDriverId=9\n", {} },
        { "", {} },
    };
    for (const Case& c : cases) {
        WinIni(c.winIni);
        EXPECT_EQ(Find(platform::PlatformWindowsNT), c.found) << c.winIni;
    }
    // Only the ASPI route pauses after an INQUIRY, so a pause here would mean the wrong route ran.
    EXPECT_EQ(Pauses(150), 0);
}

TEST_F(FinderTest, ScannerDevicesCountOnlyAGoodInquiry)
{
    WinIni("[KDFBDRV]\nDriverType=0\nDriverId=4\n");
    // All three devices share the wanted target id. The first answers with a bad status and the
    // second sends 16 of the 32 bytes needed, so the single result also shows that rejected
    // devices take no record.
    Bus("adapters 3\n"
        "device 0 4 6 status=2 : KALDO   BUSY            \n"
        "device 1 4 6 length=16 : KALDO   SHORT           \n"
        "device 2 4 3 : KALDO   FB600 SCANNER   \n");
    EXPECT_EQ(Find(platform::PlatformWindowsNT), Found({ "4:KALDO   FB600 SCANNER   " }));
}

TEST_F(FinderTest, ScannerDevicesFillNoMoreThanTheCallersRecords)
{
    WinIni("[KDFBDRV]\nDriverType=0\nDriverId=3\n");
    // The second pass makes one of the eight devices fail. Seven good ones remain, still more than
    // the six records, so the expected count does not change.
    for (std::string_view seventh : { "", "status=2 " }) {
        std::string bus = "adapters 8\n";
        for (int adapter = 0; adapter < 8; ++adapter)
            bus += "device " + std::to_string(adapter) + " 3 6 " + std::string(adapter == 6 ? seventh : "")
                + ": KALDO   FB600 SCANNER   \n";
        Bus(bus);
        EXPECT_EQ(Find(platform::PlatformWindowsNT).size(), 6u) << seventh;
    }
}

TEST_F(FinderTest, OtherOsKindsFindNothing)
{
    // Both the settings and the bus would yield a scanner under a supported OS kind, so an empty
    // result comes from the choice of route alone.
    WinIni("[KDFBDRV]\nDriverType=0\nDriverId=4\n");
    Bus("adapters 1\ndevice 0 4 3 : KALDO   FB600 SCANNER   \n");
    for (int id : { static_cast<int>(platform::PlatformWin32s), 3, -1, 99 }) EXPECT_TRUE(Find(id).empty()) << id;
}

TEST_F(FinderTest, TheExportedEntryTakesTheOsKindFromTheEnvironment)
{
    WinIni("[KDFBDRV]\nDriverType=0\nDriverId=4\n");
    Bus("adapters 1\ndevice 0 4 3 : KALDO   FB600 SCANNER   \n");
    // Without an override from Find, the OS kind is read from this variable.
    ScopedEnvironment kind("COPIVA_OS_KIND", "nt");
    scannerinfo list[kScannerInfoCapacity] = {};
    ASSERT_EQ(FindSCSIScanners(list), 1);
    EXPECT_EQ(list[0].target, 4);
    EXPECT_STREQ(list[0].name, "KALDO   FB600 SCANNER   ");
    EXPECT_EQ(FindSCSIScanners(nullptr), 0);
    // An unrecognised kind answers 0 although the list still holds the earlier record: the count,
    // not the contents, tells callers what is valid.
    ScopedEnvironment unknown("COPIVA_OS_KIND", "7");
    EXPECT_EQ(FindSCSIScanners(list), 0);
}

}
