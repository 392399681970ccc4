/*
 * Maps a scanner's identity reply to a model name by a text file of line pairs: a name, then
 * decimal numbers saying which replies it fits. Read loads the file, Parse builds the records by
 * way of LineReader and ParseNumbers, and Find returns the first that fits. ScannerModelCache
 * keeps a table for each file path behind a mutex.
 */
#include "scanner/ScannerModelTable.h"

#include <charconv>
#include <fstream>
#include <iterator>

inline namespace COPIVA_PIXEL_NS {
namespace {

// Splits text into lines ended by LF, CR or CR LF; the last line need not end.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) { }

    bool AtEnd() const { return position_ >= text_.size(); }

    std::string_view Next()
    {
        const std::size_t start = position_;
        std::size_t end = start;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
        position_ = end;
        if (position_ < text_.size()) {
            // CR LF must count as one end; otherwise an empty line would appear between them and
            // names and numbers would fall out of step.
            if (text_[position_] == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') ++position_;
            ++position_;
        }
        return text_.substr(start, end - start);
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The white-space separated decimal numbers of a line; nullopt when a word
// is not a whole unsigned number.
std::optional<std::vector<std::uint32_t>> ParseNumbers(std::string_view line)
{
    std::vector<std::uint32_t> numbers;
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && !IsSpace(line[end])) ++end;
        std::uint32_t value = 0;
        const auto result = std::from_chars(line.data() + i, line.data() + end, value);
        // Refuses words such as "12x" and "-1", and 4294967296, which exceeds 32 bits.
        if (result.ec != std::errc() || result.ptr != line.data() + end) return std::nullopt;
        numbers.push_back(value);
        i = end;
    }
    return numbers;
}

}

ScannerModelTable ScannerModelTable::Parse(std::string_view text)
{
    ScannerModelTable table;
    LineReader lines(text);
    while (!lines.AtEnd()) {
        ScannerRecord record;
        record.modelName = std::string(lines.Next());
        // A name on the last line has no numbers; the empty text makes the pair be skipped below.
        // A bad pair is dropped whole, so the next one still starts at its name.
        const auto numbers = ParseNumbers(lines.AtEnd() ? std::string_view() : lines.Next());
        // A length alone, or a length with both the index and the value.
        if (!numbers || numbers->empty() || numbers->size() == 2) continue;
        record.infoLength = (*numbers)[0];
        // "3 1 32" fits replies of 3 bytes whose byte 1, counted from 0, is 32. Numbers after the
        // third are ignored.
        if (numbers->size() >= 3) {
            record.hasCheck = true;
            record.byteIndex = (*numbers)[1];
            record.byteValue = (*numbers)[2];
        }
        table.records_.push_back(std::move(record));
    }
    return table;
}

std::optional<ScannerModelTable> ScannerModelTable::Read(const std::filesystem::path& file)
{
    // Binary mode leaves the line ends as they are; LineReader copes with all three kinds.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return Parse(text);
}

std::optional<std::string> ScannerModelTable::Find(std::span<const std::uint8_t> info) const
{
    // The first fit wins, so a record with a byte check has to stand before one of the same length
    // without it.
    for (const auto& record : records_) {
        if (record.infoLength != info.size()) continue;
        if (!record.hasCheck) return record.modelName;
        // An index beyond the reply does not match: that byte is not read.
        if (record.byteIndex < info.size() && info[record.byteIndex] == record.byteValue) return record.modelName;
    }
    return std::nullopt;
}

std::string ScannerModelCache::Lookup(const std::filesystem::path& file, std::span<const std::uint8_t> info)
{
    std::lock_guard lock(mutex_);
    ScannerModelTable& table = tables_[file];
    // A filled table is not read again, so later changes to the file go unseen. An empty one is
    // tried again at the next lookup, which lets a file that appears later be found.
    if (table.Empty()) {
        if (auto read = ScannerModelTable::Read(file)) table = std::move(*read);
    }
    if (auto name = table.Find(info)) return *name;
    return std::string(kUnknownScanner);
}

ScannerModelCache& ScannerModelCache::Process()
{
    static ScannerModelCache cache;
    return cache;
}

}
