/*
 * Checks the SCSI layer from the bus file up to the loaded ASPI library, without hardware. Apart
 * from the generic bus test, the tests write a small bus text to a temporary folder and either
 * open it directly or name it in COPIVA_SCSI_BUS, where OpenScsiBus finds it. The generic bus is
 * tried only on a folder without real device nodes.
 */
#include "platform/Aspi.h"
#include "platform/Library.h"
#include "platform/ScsiBus.h"
#include "platform/ScsiDeviceFile.h"

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>

using namespace platform;

namespace {

std::filesystem::path WriteBus(const TempFolder& folder, std::string_view text)
{
    std::filesystem::path path = folder / "bus.txt";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the path is used. A second call with the same folder overwrites the first bus.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Byte 0 is the INQUIRY operation code, and byte 4 the allocation length, the most bytes the
// device may send.
std::array<std::uint8_t, 6> Inquiry(std::uint8_t length) { return { 0x12, 0, 0, 0, length, 0 }; }

TEST(EmulatedScsiBusTest, DescribesDevicesAndSkipsDamagedLines)
{
    TempFolder folder;
    auto bus = OpenEmulatedScsiBus(WriteBus(folder,
                                            "# two adapters\n"
                                            "adapters 2\n"
                                            "device 1 4 3 : KALDO   FB600 SCANNER   1.00\n"
                                            "device 0 2 6 length=20 : OTHER   SCANNER\n"
                                            "device 0 x 3 : broken\n"
                                            "device 0 3 3 bogus=1 : broken\n"
                                            "device 0 5 3 status=2 : BUSY\n"
                                            "device 7 1 3 : beyond the adapters\n"
                                            "device 0 1 0 : DISK\n"));
    EXPECT_EQ(bus->AdapterCount(), 2);
    EXPECT_EQ(bus->DeviceType({ 1, 4, 0 }), 3);
    // The unknown option refuses the whole line, although its address and type are valid.
    EXPECT_EQ(bus->DeviceType({ 0, 3, 0 }), -1);
    // This line parses, but adapter 7 lies beyond the declared two, so Find does not return it.
    EXPECT_EQ(bus->DeviceType({ 7, 1, 0 }), -1);

    std::array<std::uint8_t, 36> data {};
    ScsiCommandResult result = bus->ExecuteIn({ 1, 4, 0 }, Inquiry(36), data);
    ASSERT_TRUE(result.delivered);
    EXPECT_EQ(result.scsiStatus, kScsiStatusGood);
    EXPECT_EQ(result.transferred, 36u);
    EXPECT_EQ(data[0], 3);
    EXPECT_EQ(data[4], 31);
    // The text is exactly 28 characters, filling bytes 8 to 35 with no padding.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.data()) + 8, 28), "KALDO   FB600 SCANNER   1.00");

    // The caller's buffer bounds the transfer, as does the allocation length.
    std::array<std::uint8_t, 10> small {};
    EXPECT_EQ(bus->ExecuteIn({ 1, 4, 0 }, Inquiry(36), small).transferred, 10u);
    EXPECT_EQ(bus->ExecuteIn({ 1, 4, 0 }, Inquiry(12), data).transferred, 12u);
    // length=20 is the smallest limit here, below both the allocation length and the buffer.
    EXPECT_EQ(bus->ExecuteIn({ 0, 2, 0 }, Inquiry(36), data).transferred, 20u);
    EXPECT_EQ(bus->ExecuteIn({ 0, 5, 0 }, Inquiry(36), data).scsiStatus, kScsiStatusCheckCondition);

    std::vector<ScsiDeviceAddress> scanners = bus->ScannerClassDevices();
    // Targets 2 and 5 on adapter 0 and target 4 on adapter 1 remain. The busy device counts
    // because the list goes by type and sends no command, while the disk has another type and
    // adapter 7 is out of range. Sorting puts 0/2 first, though the file names 1/4 before it.
    ASSERT_EQ(scanners.size(), 3u);
    EXPECT_EQ(scanners[0], (ScsiDeviceAddress { 0, 2, 0 }));
    EXPECT_EQ(scanners[2], (ScsiDeviceAddress { 1, 4, 0 }));
}

TEST(EmulatedScsiBusTest, MissingOrGarbageFileIsAnEmptyBus)
{
    TempFolder folder;
    EXPECT_EQ(OpenEmulatedScsiBus(folder / "none.txt")->AdapterCount(), 0);
    std::string garbage;
    // 73 is odd, so each run of 256 characters contains every byte value once, line ends, '#' and
    // ':' included.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 73) & 255);
    auto bus = OpenEmulatedScsiBus(WriteBus(folder, garbage));
    EXPECT_TRUE(bus->ScannerClassDevices().empty());
}

TEST(ScsiGenericBusTest, NodesThatAreNotScsiDevicesAreSkipped)
{
    TempFolder folder;
    EXPECT_EQ(OpenScsiGenericBus(folder.Path())->AdapterCount(), 0);
    // The node now exists and can be opened, so it is the address query that has to reject it.
    std::ofstream(folder / "sg0") << "not a device";
    auto bus = OpenScsiGenericBus(folder.Path());
    EXPECT_EQ(bus->AdapterCount(), 0);
    EXPECT_TRUE(bus->ScannerClassDevices().empty());
}

class ScannerDeviceFileTest : public ::testing::Test {
protected:
    ScannerDeviceFileTest()
        : bus_("COPIVA_SCSI_BUS",
               WriteBus(folder_, "device 0 2 6 : FIRST\ndevice 1 3 3 : SECOND\ndevice 1 4 0 : DISK\n").c_str())
    {
    }
    // Must stay ahead of bus_: members are built in declaration order, and the initializer of bus_
    // writes into this folder.
    TempFolder folder_;
    ScopedEnvironment bus_;
};

TEST_F(ScannerDeviceFileTest, DeviceNamesSelectScannerClassDevices)
{
    struct Case {
        std::string_view name;
        int target;
    };
    // A target of -1 means no device is expected. The disk is not a scanner class device, so the
    // numbers end at 1 and Scanner2 does not exist. The other names cover letter case, a missing
    // number, a non-digit, a trailing blank and a missing prefix.
    const Case cases[] = {
        { "\\\\.\\Scanner0", 2 },  { "\\\\.\\scanner1", 3 },   { "\\\\.\\Scanner2", -1 }, { "\\\\.\\Scanner", -1 },
        { "\\\\.\\ScannerX", -1 }, { "\\\\.\\Scanner1 ", -1 }, { "Scanner0", -1 },
    };
    for (const Case& c : cases) {
        auto file = CreateScsiDeviceFile(c.name);
        EXPECT_EQ(file != nullptr, c.target >= 0) << c.name;
        if (!file) continue;
        SCSI_ADDRESS address {};
        std::uint32_t returned = 0;
        ASSERT_TRUE(file->DeviceIoControl(IOCTL_SCSI_GET_ADDRESS, {},
                                          std::span(reinterpret_cast<std::uint8_t*>(&address), sizeof address),
                                          returned));
        EXPECT_EQ(returned, 8u);
        EXPECT_EQ(address.TargetId, c.target);
    }
}

TEST_F(ScannerDeviceFileTest, PassThroughStaysInsideTheCallersBuffer)
{
    auto file = CreateScsiDeviceFile("\\\\.\\Scanner1");
    ASSERT_TRUE(file);
    struct Case {
        std::uint32_t dataOffset, dataLength, senseOffset, senseLength;
        bool accepted;
    };
    // The accepted layout has the header in bytes 0 to 43, sense data in 44 to 75 and data from 76
    // to 111. The others fail in turn: 200 bytes where 128 are left, data starting past the end,
    // 32 sense bytes where 4 are left, and data placed over the header.
    const Case cases[] = {
        { 76, 36, 44, 32, true },   { 76, 200, 44, 32, false }, { 300, 4, 44, 32, false },
        { 76, 36, 200, 32, false }, { 0, 36, 44, 32, false },
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 204> buffer {};
        SCSI_PASS_THROUGH header {};
        header.Length = sizeof header;
        header.CdbLength = 6;
        header.DataIn = SCSI_IOCTL_DATA_IN;
        header.DataBufferOffset = c.dataOffset;
        header.DataTransferLength = c.dataLength;
        header.SenseInfoOffset = c.senseOffset;
        header.SenseInfoLength = static_cast<std::uint8_t>(c.senseLength);
        header.Cdb[0] = 0x12;
        header.Cdb[4] = 36;
        std::memcpy(buffer.data(), &header, sizeof header);
        std::uint32_t returned = 0;
        // The input is the first 44 bytes of the same buffer that receives the output, so this
        // also covers overlapping spans.
        EXPECT_EQ(file->DeviceIoControl(IOCTL_SCSI_PASS_THROUGH, std::span(buffer.data(), 44), buffer, returned),
                  c.accepted)
            << c.dataOffset << "/" << c.dataLength;
        if (c.accepted) {
            std::memcpy(&header, buffer.data(), sizeof header);
            EXPECT_EQ(header.DataTransferLength, 36u);
            EXPECT_EQ(returned, 112u);
            // The text begins at byte 8 of the INQUIRY data, and 76 + 8 = 84.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 84, 6), "SECOND");
        }
    }
    std::uint32_t returned = 0;
    EXPECT_FALSE(file->DeviceIoControl(0x12345, {}, {}, returned));
}

TEST(AspiLibraryTest, AnswersRequestsOverTheEmulatedBus)
{
    TempFolder folder;
    // Set before the first call into the library, which opens its bus from this variable.
    ScopedEnvironment bus(
        "COPIVA_SCSI_BUS",
        WriteBus(folder, "adapters 1\ndevice 0 4 3 : KALDO   FB600\ndevice 0 5 3 pending : HUNG\n").c_str());
    auto library = platform::Library::Load(std::filesystem::path(COPIVA_TEST_PROGRAM_DIR), "WNASPI32.DLL");
    ASSERT_TRUE(library) << platform::Library::LastLoadError();
    auto* info = library->Entry<aspi::GetASPI32SupportInfoFunction>("GetASPI32SupportInfo");
    auto* send = library->Entry<aspi::SendASPI32CommandFunction>("SendASPI32Command");
    ASSERT_TRUE(info && send);
    EXPECT_EQ(info(), (1u << 8) | 1u);

    aspi::SRB_GDEVBlock type {};
    type.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
    type.SRB_Target = 4;
    EXPECT_EQ(send(&type), aspi::SS_COMP);
    EXPECT_EQ(type.SRB_DeviceType, 3);
    type.SRB_Target = 6;
    EXPECT_EQ(send(&type), aspi::SS_NO_DEVICE);
    // Target 6 is still set, so this also shows that the adapter is checked before the device.
    // With one adapter, 0 is the sole valid number.
    type.SRB_HaId = 1;
    EXPECT_EQ(send(&type), aspi::SS_INVALID_HA);

    std::array<std::uint8_t, 32> data {};
    aspi::SRB_ExecSCSICmd exec {};
    exec.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    exec.SRB_Flags = aspi::SRB_DIR_IN;
    exec.SRB_Target = 4;
    exec.SRB_BufLen = data.size();
    exec.SRB_BufPointer = data.data();
    exec.SRB_CDBLen = 6;
    exec.CDBByte[0] = 0x12;
    // The allocation length matches the 32-byte buffer, so the 36-byte answer is cut short but
    // still includes the vendor text.
    exec.CDBByte[4] = 32;
    EXPECT_EQ(send(&exec), aspi::SS_COMP);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.data()) + 8, 5), "KALDO");
    exec.SRB_Target = 5;
    // The device has a type and passes the lookup in ExecuteCommand; the pending result comes from
    // the bus itself.
    EXPECT_EQ(send(&exec), aspi::SS_PENDING);
    EXPECT_EQ(exec.SRB_Status, aspi::SS_PENDING);
    EXPECT_EQ(send(nullptr), aspi::SS_INVALID_CMD);

    // This empties the same bus.txt. The library notices because GetASPI32SupportInfo opens the
    // bus anew, and with no adapters its status byte is 0xE8.
    ScopedEnvironment empty("COPIVA_SCSI_BUS", WriteBus(folder, "").c_str());
    EXPECT_EQ((info() >> 8) & 0xFF, 0xE8u);
}

}
