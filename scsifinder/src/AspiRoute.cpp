/*
 * Walks targets 1 to 7 of the adapters until the records are full, asking through a library loaded
 * at run time for the device type and then the INQUIRY data. A record is filled only when both
 * answers qualify. The requests and the INQUIRY buffer are shared static storage, so one target is
 * finished before the next begins and two scans must not overlap.
 */
#include "ScannerRoutes.h"

#include "platform/Aspi.h"
#include "platform/Folders.h"
#include "platform/Library.h"
#include "platform/Sleep.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace probix {
namespace {

using namespace platform::aspi;

constexpr std::uint8_t kDeviceTypeProcessor = 3;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::size_t kInquiryLength = 32;
constexpr int kFirstTarget = 1;
constexpr int kLastTarget = 7;
constexpr unsigned kPauseAfterInquiryMs = 150;
// The layer completes every request with some status; a request that is
// still pending after this long counts as failed.
constexpr int kMaxWaitMs = 10000;

// Requests live in static storage: a request the layer completes late
// still writes into memory that exists.
SRB_GDEVBlock deviceTypeRequest;
SRB_ExecSCSICmd inquiryRequest;
std::uint8_t inquiryData[kInquiryLength];

// Polls about once a millisecond until the status leaves SS_PENDING. True means only that the
// request ended, so callers still compare the status with SS_COMP.
bool WaitForCompletion(const std::uint8_t& status)
{
    // The layer changes the status outside this code's view; volatile forces a fresh read on each
    // pass.
    const volatile std::uint8_t& watched = status;
    for (int waited = 0; waited < kMaxWaitMs; ++waited) {
        if (watched != SS_PENDING) return true;
        platform::Sleep(1);
    }
    // One last look, for a request that completed during the final sleep.
    return watched != SS_PENDING;
}

std::unique_ptr<platform::Library> LoadAspi()
{
    constexpr std::string_view name = "wnaspi32.dll";
    // The copy beside the program wins over the one in the Windows folder.
    if (auto library = platform::Library::Load(platform::ProgramDirectory(), name)) return library;
    return platform::Library::Load(platform::WindowsDirectory(), name);
}

bool IsMakersVendor(std::span<const std::uint8_t> inquiry)
{
    // Only the first four characters are compared: every vendor text that
    // begins with the maker's first four letters qualifies.
    constexpr std::string_view patterns[] = { "KALDO SCANNER", "KALDO   SCANNER" };
    for (std::string_view pattern : patterns)
        if (std::memcmp(inquiry.data() + 8, pattern.data(), 4) == 0) return true;
    return false;
}

}

int FindByAspi(ScannerList list)
{
    std::unique_ptr<platform::Library> library = LoadAspi();
    if (!library) return 0;
    auto* getSupportInfo = library->Entry<GetASPI32SupportInfoFunction>("GetASPI32SupportInfo");
    auto* send = library->Entry<SendASPI32CommandFunction>("SendASPI32Command");
    if (!getSupportInfo || !send) return 0;
    std::uint32_t info = getSupportInfo();
    // The second byte holds the status and the lowest the adapter count: 0x0102 means status 1 and
    // two adapters.
    if (((info >> 8) & 0xFF) != SS_COMP) return 0;
    const int adapters = static_cast<int>(info & 0xFF);

    int count = 0;
    for (int adapter = 0; adapter < adapters && count < kScannerInfoCapacity; ++adapter) {
        for (int target = kFirstTarget; target <= kLastTarget && count < kScannerInfoCapacity; ++target) {
            std::memset(&deviceTypeRequest, 0, sizeof deviceTypeRequest);
            deviceTypeRequest.SRB_Cmd = SC_GET_DEV_TYPE;
            deviceTypeRequest.SRB_HaId = static_cast<std::uint8_t>(adapter);
            deviceTypeRequest.SRB_Target = static_cast<std::uint8_t>(target);
            send(&deviceTypeRequest);
            bool qualifies = WaitForCompletion(deviceTypeRequest.SRB_Status) && deviceTypeRequest.SRB_Status == SS_COMP
                && deviceTypeRequest.SRB_DeviceType == kDeviceTypeProcessor;

            // The INQUIRY goes out even when the device type did not qualify, so each target
            // visited gets the same two requests and one pause.
            std::memset(&inquiryRequest, 0, sizeof inquiryRequest);
            // No transfer count is read back, so clearing keeps the previous device's text out of
            // a short answer: after 20 bytes, 12 identity characters are new and the rest are NUL.
            std::memset(inquiryData, 0, sizeof inquiryData);
            inquiryRequest.SRB_Cmd = SC_EXEC_SCSI_CMD;
            inquiryRequest.SRB_HaId = static_cast<std::uint8_t>(adapter);
            inquiryRequest.SRB_Flags = SRB_DIR_IN;
            inquiryRequest.SRB_Target = static_cast<std::uint8_t>(target);
            inquiryRequest.SRB_BufLen = kInquiryLength;
            inquiryRequest.SRB_BufPointer = inquiryData;
            inquiryRequest.SRB_SenseLen = kSenseLength;
            inquiryRequest.SRB_CDBLen = 6;
            inquiryRequest.CDBByte[0] = kInquiry;
            inquiryRequest.CDBByte[4] = kInquiryLength;
            send(&inquiryRequest);
            bool answered = WaitForCompletion(inquiryRequest.SRB_Status) && inquiryRequest.SRB_Status == SS_COMP
                && inquiryRequest.SRB_HaStat == 0 && inquiryRequest.SRB_TargStat == 0;
            platform::Sleep(kPauseAfterInquiryMs);

            std::span<const std::uint8_t> inquiry(inquiryData);
            // The span is always 32 bytes long, so InquiryCarriesIdentity decides here by the
            // additional length byte alone.
            if (answered && qualifies && InquiryCarriesIdentity(inquiry) && IsMakersVendor(inquiry))
                FillRecord(list[count++], target, inquiry);
        }
    }
    return count;
}

}
