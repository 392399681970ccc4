#pragma once

#include "platform/Outcome.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The text of one INI file with the Windows rules: sections and keys match
// without regard to case, the first of duplicate keys wins, white space
// around names and values is dropped, one pair of enclosing quotes is taken
// off a value, CR LF and LF line ends read alike. Comments and lines it does
// not understand are kept as they are when the file is written back.
class IniFile {
public:
    IniFile() = default;

    // A missing or unreadable file reads as empty (for readers: the
    // defaults).
    static IniFile Load(const std::filesystem::path& path);
    // For a change: only a missing file reads as empty; one that cannot be
    // read whole is a failure, "<path>: <the system's words>", so that it
    // is never replaced by what little was read.
    static Fallible<IniFile> Read(const std::filesystem::path& path);
    static IniFile Parse(std::string_view text);

    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<std::string> Sections() const;

    // Creates the section and the key when missing.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    void RemoveKey(std::string_view section, std::string_view key);
    void RemoveSection(std::string_view section);

    std::string Text() const;

    // Writes through a temporary file ("<path>.tmp<pid>", written and synced
    // whole) and a rename, so a failed write leaves the old file whole. The
    // new file keeps the old one's mode and, where the user may, its owner.
    // A file the user may not write, or one without any write permission
    // (read-only, also for root), is not replaced. `path` is the file
    // itself, not a link to it. The failure names the file or folder and the
    // system's reason.
    Outcome Save(const std::filesystem::path& path) const;

private:
    struct Line {
        std::string text;
        enum Kind { Other, Section, Entry } kind = Other;
        std::string name;  // section name or key, trimmed
        std::string value; // entry value, trimmed and unquoted
        // Empty lines in a row are kept as one, so that a file of nothing
        // but line ends costs no more memory than its size.
        std::size_t repeat = 1;
    };

    // Index of the section's header line, or npos.
    size_t FindSection(std::string_view section) const;
    // One past the section's last line.
    size_t SectionEnd(size_t header) const;

    std::vector<Line> lines_;
    std::string lineEnd_ = "\n";
};

}
