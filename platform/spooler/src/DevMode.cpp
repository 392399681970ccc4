/*
 * Keeps a printer settings record as one block of bytes: a DevMode structure in front, then
 * dmDriverExtra bytes holding options as "key=value" strings, each closed by a NUL. Callers take a
 * copy of the fields with Public, change it and store it with SetPublic; options are unpacked and
 * repacked as a whole list. None of the functions here resizes the block once it is built, so the
 * sizes in the structure must go on matching it.
 */
#include "platform/DevMode.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Cuts the text so that at least one NUL remains: a 32-byte field takes at most 31 bytes. The fill
// also clears what a longer earlier text left behind.
void CopyToField(std::span<char> field, std::string_view text)
{
    if (field.empty()) return;
    std::fill(field.begin(), field.end(), '\0');
    const std::size_t count = std::min(text.size(), field.size() - 1);
    std::copy_n(text.begin(), count, field.begin());
}

std::string FieldText(std::span<const char> field)
{
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

DevModeRecord::DevModeRecord(std::string_view deviceName, std::uint16_t driverVersion, std::uint16_t driverExtra)
    : bytes_(sizeof(DevMode) + driverExtra, std::byte { 0 })
{
    DevMode fields {};
    CopyToField(fields.dmDeviceName, deviceName);
    fields.dmSpecVersion = kDevModeSpecVersion;
    fields.dmDriverVersion = driverVersion;
    fields.dmSize = sizeof(DevMode);
    fields.dmDriverExtra = driverExtra;
    SetPublic(fields);
}

std::optional<DevModeRecord> DevModeRecord::FromBytes(std::span<const std::byte> bytes)
{
    if (bytes.size() < sizeof(DevMode)) return std::nullopt;
    DevMode fields;
    std::memcpy(&fields, bytes.data(), sizeof fields);
    // A record whose public part is not ours cannot be read field by field.
    if (fields.dmSize != sizeof(DevMode)) return std::nullopt;
    // A block shorter than its declared size is refused and bytes beyond it are dropped, so
    // Options can walk to the end of bytes_.
    const std::size_t size = std::size_t { fields.dmSize } + fields.dmDriverExtra;
    if (bytes.size() < size) return std::nullopt;
    return DevModeRecord(std::vector<std::byte>(bytes.begin(), bytes.begin() + size));
}

DevMode DevModeRecord::Public() const
{
    DevMode fields;
    std::memcpy(&fields, bytes_.data(), sizeof fields);
    return fields;
}

void DevModeRecord::SetPublic(const DevMode& fields)
{
    // The sizes describe this block and cannot be changed through the fields.
    DevMode kept = fields;
    const DevMode current = [this] {
        DevMode f;
        std::memcpy(&f, bytes_.data(), sizeof f);
        return f;
    }();
    // The constructor starts from zeroed bytes, so dmSize is 0 on its call and the given sizes go
    // in; afterwards the stored ones win.
    if (current.dmSize == sizeof(DevMode)) {
        kept.dmSize = current.dmSize;
        kept.dmDriverExtra = current.dmDriverExtra;
    }
    std::memcpy(bytes_.data(), &kept, sizeof kept);
}

std::vector<std::pair<std::string, std::string>> DevModeRecord::Options() const
{
    std::vector<std::pair<std::string, std::string>> options;
    const char* begin = reinterpret_cast<const char*>(bytes_.data()) + sizeof(DevMode);
    const char* end = reinterpret_cast<const char*>(bytes_.data()) + bytes_.size();
    while (begin < end && *begin != '\0') {
        const char* stop = std::find(begin, end, '\0');
        std::string_view entry(begin, stop - begin);
        const auto equals = entry.find('=');
        // The first '=' splits, so "a=b=c" gives "a" and "b=c"; an entry without one is skipped.
        if (equals != std::string_view::npos)
            options.emplace_back(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
        begin = stop + 1;
    }
    return options;
}

bool DevModeRecord::SetOptions(const std::vector<std::pair<std::string, std::string>>& options)
{
    std::string packed;
    for (const auto& [key, value] : options) {
        if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos
            || value.find('\0') != std::string::npos)
            return false;
        packed += key;
        packed += '=';
        packed += value;
        packed += '\0';
    }
    const std::size_t room = bytes_.size() - sizeof(DevMode);
    // One byte more than the entries is needed, for the empty string that ends the list:
    // "Duplex=None" with its NUL takes 12 bytes, so 13 must be free. Nothing is written before
    // this point, so a refusal leaves the old options whole.
    if (packed.size() + 1 > room && !(packed.empty() && room == 0)) return false;
    std::byte* extra = bytes_.data() + sizeof(DevMode);
    std::fill(extra, bytes_.data() + bytes_.size(), std::byte { 0 });
    std::memcpy(extra, packed.data(), packed.size());
    return true;
}

}
