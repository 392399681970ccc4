/*
 * Simulates a SCSI bus from a text file, so that type queries and INQUIRY commands can be answered
 * without hardware. The constructor reads the file line by line, has ParseDevice turn device
 * statements into records and sorts them by address; after that the bus does not change.
 * DeviceType and ExecuteIn look devices up through Find, which hides those on adapters beyond the
 * count. OpenScsiBus chooses between this bus and the Linux one each time it is called.
 */
#include "platform/ScsiBus.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <cstdlib>
#include <tuple>

// The emulated bus file, one statement a line ('#' starts a comment):
//   adapters <count>
//   device <adapter> <target> <type> [lun=<n>] [status=<n>] [length=<n>]
//          [additional=<n>] [pending] : <INQUIRY text from byte 8>
// The text (vendor 8, product 16, revision 4 characters) is padded with
// blanks to 28 bytes. status= is the SCSI status the device answers with,
// length= how many INQUIRY bytes it really sends, additional= the additional
// length it claims in byte 4, pending a device whose commands never end.
namespace platform {
namespace {

constexpr std::size_t kInquirySize = 36;
constexpr std::uint8_t kInquiryCommand = 0x12;

struct EmulatedDevice {
    ScsiDeviceAddress address;
    int type = 0;
    std::uint8_t status = kScsiStatusGood;
    std::size_t length = kInquirySize;
    // Byte 4 counts the bytes that follow it, so a full 36-byte answer claims 36 - 5 = 31.
    std::uint8_t additional = kInquirySize - 5;
    bool pending = false;
    std::string text;
};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The whole text must be the number: "12x", an empty text and a value too large for int all give
// nullopt.
std::optional<int> ToInt(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Takes the first word off `text`, so repeated calls walk along the line. From "4 3 lun=1" it
// returns "4" and leaves " 3 lun=1". The word is a view into the caller's line and lives no longer
// than that line.
std::optional<std::string_view> NextWord(std::string_view& text)
{
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    std::size_t end = text.find_first_of(" \t");
    std::string_view word = text.substr(0, end);
    // The last word has no blank after it, and remove_prefix must not be given more than the view
    // holds.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return word;
}

// Splits at the first colon, so the INQUIRY text may contain further colons, but options must
// stand before it. One bad number or unknown option refuses the whole line.
std::optional<EmulatedDevice> ParseDevice(std::string_view line)
{
    std::size_t colon = line.find(':');
    std::string_view head = line.substr(0, colon);
    EmulatedDevice device;
    if (colon != std::string_view::npos) {
        std::string_view text = line.substr(colon + 1);
        // One blank after the colon is a separator. Further blanks belong to the text, whose
        // columns have fixed positions.
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        device.text = std::string(text.substr(0, kInquirySize - 8));
    }
    int numbers[3];
    for (int& number : numbers) {
        auto word = NextWord(head);
        auto value = word ? ToInt(*word) : std::nullopt;
        // Adapter and target are later cast to single bytes by ScsiDeviceFile, where 256 would
        // turn into 0.
        if (!value || *value < 0 || *value > 255) return std::nullopt;
        number = *value;
    }
    device.address = { numbers[0], numbers[1], 0 };
    device.type = numbers[2];
    while (auto word = NextWord(head)) {
        std::string_view option = *word;
        if (option == "pending") {
            device.pending = true;
            continue;
        }
        std::size_t equals = option.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        auto value = ToInt(option.substr(equals + 1));
        if (!value || *value < 0 || *value > 255) return std::nullopt;
        std::string_view key = option.substr(0, equals);
        if (key == "lun")
            device.address.lun = *value;
        else if (key == "status")
            device.status = static_cast<std::uint8_t>(*value);
        else if (key == "length")
            device.length = static_cast<std::size_t>(*value);
        else if (key == "additional")
            device.additional = static_cast<std::uint8_t>(*value);
        else
            return std::nullopt;
    }
    return device;
}

class EmulatedScsiBus final : public ScsiBus {
public:
    explicit EmulatedScsiBus(const std::filesystem::path& busFile)
    {
        std::ifstream in(busFile, std::ios::binary);
        std::string line;
        int highestAdapter = -1;
        // A file that cannot be opened skips the loop, which leaves a bus with no adapters and no
        // devices.
        while (in && std::getline(in, line)) {
            std::string_view rest = line;
            // A '#' after the colon is part of the INQUIRY text and stays. Without a colon, find
            // gives npos, which is greater than the position of the '#', so the comment is cut.
            if (std::size_t hash = rest.find('#'); hash != std::string_view::npos && rest.find(':') > hash)
                rest = rest.substr(0, hash);
            auto keyword = NextWord(rest);
            if (!keyword) continue;
            if (*keyword == "adapters") {
                auto word = NextWord(rest);
                auto value = word ? ToInt(*word) : std::nullopt;
                // An invalid count is ignored, and of several valid ones the last wins.
                if (value && *value >= 0 && *value <= 255) declaredAdapters_ = *value;
            } else if (*keyword == "device") {
                // A damaged line describes no device; the others still count.
                if (auto device = ParseDevice(rest)) {
                    highestAdapter = std::max(highestAdapter, device->address.adapter);
                    devices_.push_back(std::move(*device));
                }
            }
        }
        // A declared count wins even when a device lies beyond it. Otherwise the highest adapter
        // decides: 1 gives two adapters, and no devices gives -1 + 1 = 0.
        adapters_ = declaredAdapters_ >= 0 ? declaredAdapters_ : highestAdapter + 1;
        // Sorting makes the scanner numbering independent of the order of lines in the file.
        // Because the sort is stable, Find returns the earlier line when two share an address.
        std::stable_sort(devices_.begin(), devices_.end(),
                         [](const EmulatedDevice& a, const EmulatedDevice& b) { return a.address < b.address; });
    }

    int AdapterCount() const override { return adapters_; }

    int DeviceType(const ScsiDeviceAddress& address) const override
    {
        const EmulatedDevice* device = Find(address);
        return device ? device->type : -1;
    }

    ScsiCommandResult ExecuteIn(const ScsiDeviceAddress& address, std::span<const std::uint8_t> cdb,
                                std::span<std::uint8_t> data) override
    {
        ScsiCommandResult result;
        const EmulatedDevice* device = Find(address);
        if (!device) return result;
        if (device->pending) {
            result.pending = true;
            return result;
        }
        result.delivered = true;
        // The size test also guarantees that cdb[4] can be read below. The refusal counts as
        // delivered, since the device did answer, though with an error status.
        if (cdb.size() < 6 || cdb[0] != kInquiryCommand) {
            result.scsiStatus = kScsiStatusCheckCondition;
            return result;
        }
        result.scsiStatus = device->status;
        if (device->status != kScsiStatusGood) return result;
        std::uint8_t inquiry[kInquirySize] = {};
        // The device type has the low five bits of byte 0; the upper three stay zero, meaning a
        // connected device.
        inquiry[0] = static_cast<std::uint8_t>(device->type & 0x1F);
        inquiry[2] = 2;
        inquiry[3] = 2;
        inquiry[4] = device->additional;
        std::memset(inquiry + 8, ' ', kInquirySize - 8);
        std::memcpy(inquiry + 8, device->text.data(), std::min(device->text.size(), kInquirySize - 8));
        // The smallest limit wins: length=20 with an allocation length of 36 and a 36-byte buffer
        // sends 20 bytes. kInquirySize takes part because length= may be as high as 255, more than
        // `inquiry` holds.
        std::size_t count = std::min({ device->length, kInquirySize, static_cast<std::size_t>(cdb[4]), data.size() });
        std::memcpy(data.data(), inquiry, count);
        result.transferred = count;
        return result;
    }

    std::vector<ScsiDeviceAddress> ScannerClassDevices() const override
    {
        std::vector<ScsiDeviceAddress> found;
        // This loop does not use Find, so it has to apply the adapter limit itself.
        for (const EmulatedDevice& device : devices_)
            if ((device.type == kDeviceTypeProcessor || device.type == kDeviceTypeScanner)
                && device.address.adapter < adapters_)
                found.push_back(device.address);
        return found;
    }

private:
    // The pointer leads into devices_ and stays valid because the list is not changed after
    // construction.
    const EmulatedDevice* Find(const ScsiDeviceAddress& address) const
    {
        if (address.adapter >= adapters_) return nullptr;
        for (const EmulatedDevice& device : devices_)
            if (device.address == address) return &device;
        return nullptr;
    }

    std::vector<EmulatedDevice> devices_;
    // -1 means no valid adapters statement was read, which differs from a declared count of 0.
    int declaredAdapters_ = -1;
    int adapters_ = 0;
};

}

std::unique_ptr<ScsiBus> OpenEmulatedScsiBus(const std::filesystem::path& busFile)
{
    return std::make_unique<EmulatedScsiBus>(busFile);
}

std::unique_ptr<ScsiBus> OpenScsiBus()
{
    // An unset or empty variable selects the Linux devices. It is read on each call, so a change
    // takes effect at the next opening.
    if (const char* busFile = std::getenv("COPIVA_SCSI_BUS"); busFile && *busFile) return OpenEmulatedScsiBus(busFile);
    return OpenScsiGenericBus();
}

}
