/*
 * Turns INI text into a list of lines, answers lookups and edits on that list, and puts it back on
 * disk. Parse builds the list, and both Read and Load go through it; they differ in that Read
 * reports a failure where Load gives an empty file. A line carries its original text beside the
 * parsed name and value, so lookups use the parsed parts while Text writes the text out again.
 * Edits stay in memory until Save, which replaces the file by renaming a finished temporary one
 * over it.
 */
#include "platform/IniFile.h"

#include "platform/DurableWrites.h"
#include "platform/WindowsPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

constexpr size_t npos = static_cast<size_t>(-1);

// The result is a view into the argument, so it must be copied to outlive it; Parse does so by
// assigning to the strings of Line.
std::string_view Trim(std::string_view text)
{
    const char* blanks = " \t\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Callers trim first, so blanks inside the quotes survive: "' a '" gives " a ". A lone quote or an
// unmatched pair stays as it is.
std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string Failure(const std::filesystem::path& where, int error)
{
    return where.string() + ": " + std::strerror(error);
}

}

Fallible<IniFile> IniFile::Read(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Just a missing file counts as empty; a refused permission, for one, is a failure, so a
        // caller does not take the file for empty and save over it.
        if (errno == ENOENT) return IniFile {};
        return Outcome::Failed(Failure(path, errno));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal cut the call short before any byte came; nothing is lost by asking again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Kept before close, which may change errno.
            const int why = errno;
            ::close(fd);
            return Outcome::Failed(Failure(path, why));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return Parse(text);
}

IniFile IniFile::Load(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

IniFile IniFile::Parse(std::string_view text)
{
    IniFile file;
    // One CR LF anywhere decides for the whole file, so mixed line ends come out uniform when
    // written back.
    if (text.find("\r\n") != std::string_view::npos) file.lineEnd_ = "\r\n";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        Line line;
        line.text = raw;
        auto body = Trim(raw);
        if (!body.empty() && body.front() == '[') {
            auto close = body.find(']');
            line.kind = Line::Section;
            // Text after the bracket is left out of the name: "[Ports] ; old" gives "Ports".
            // Without a closing bracket the rest of the line is the name.
            line.name = Trim(body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        } else if (!body.empty() && body.front() != ';') {
            auto equals = body.find('=');
            // The first equals sign divides, so "path=a=b" has the value "a=b". A line without one
            // stays Other and is kept as text.
            if (equals != std::string_view::npos) {
                line.kind = Line::Entry;
                line.name = Trim(body.substr(0, equals));
                line.value = Unquote(Trim(body.substr(equals + 1)));
            }
        }
        // Tests the raw text, not the trimmed one: a line of spaces is stored on its own, so its
        // spaces are written back.
        const bool empty = line.kind == Line::Other && line.text.empty();
        if (empty && !file.lines_.empty() && file.lines_.back().kind == Line::Other && file.lines_.back().text.empty())
            ++file.lines_.back().repeat;
        else
            file.lines_.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return file;
}

size_t IniFile::FindSection(std::string_view section) const
{
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Line::Section && EqualsIgnoringCase(lines_[i].name, Trim(section))) return i;
    return npos;
}

// Comments and empty lines before the next header belong to this section, so RemoveSection takes
// them along.
size_t IniFile::SectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
    return i;
}

// Searches the first section of that name only. Entries above the first header belong to no
// section and are not found.
std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const
{
    size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
        if (lines_[i].kind == Line::Entry && EqualsIgnoringCase(lines_[i].name, Trim(key))) return lines_[i].value;
    return std::nullopt;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    size_t header = FindSection(section);
    if (header == npos) return keys;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (lines_[i].kind != Line::Entry) continue;
        bool seen = false;
        for (const auto& key : keys) seen = seen || EqualsIgnoringCase(key, lines_[i].name);
        if (!seen) keys.push_back(lines_[i].name);
    }
    return keys;
}

std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> sections;
    for (const auto& line : lines_) {
        if (line.kind != Line::Section) continue;
        bool seen = false;
        for (const auto& name : sections) seen = seen || EqualsIgnoringCase(name, line.name);
        if (!seen) sections.push_back(line.name);
    }
    return sections;
}

void IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    auto trimmedKey = Trim(key);
    size_t header = FindSection(section);
    if (header == npos) {
        // Sets the new section off with an empty line, unless the file is empty or already ends in
        // a blank one.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line {});
        lines_.push_back(
            Line { "[" + std::string(Trim(section)) + "]", Line::Section, std::string(Trim(section)), {} });
        header = lines_.size() - 1;
    }
    size_t end = SectionEnd(header);
    // Ends up just past the section's last entry, ahead of trailing comments and empty lines. With
    // the header at 0, entries at 1 and 2 and an empty line at 3, the new entry goes in at 3.
    size_t insertAt = header + 1;
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != Line::Entry) continue;
        if (EqualsIgnoringCase(lines_[i].name, trimmedKey)) {
            // Keeps the file's spelling of the key, and any quotes in the written text; the stored
            // value loses them, as it would after a fresh Parse.
            lines_[i].text = lines_[i].name + "=" + std::string(value);
            lines_[i].value = Unquote(Trim(value));
            return;
        }
        insertAt = i + 1;
    }
    Line entry { std::string(trimmedKey) + "=" + std::string(value), Line::Entry, std::string(trimmedKey),
                 std::string(Unquote(Trim(value))) };
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

void IniFile::RemoveKey(std::string_view section, std::string_view key)
{
    size_t header = FindSection(section);
    if (header == npos) return;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (lines_[i].kind == Line::Entry && EqualsIgnoringCase(lines_[i].name, Trim(key))) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void IniFile::RemoveSection(std::string_view section)
{
    size_t header = FindSection(section);
    if (header == npos) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
}

// Ends the last line too, so a file that lacked a final line end gains one.
std::string IniFile::Text() const
{
    std::string text;
    for (const auto& line : lines_)
        for (std::size_t i = 0; i < line.repeat; ++i) {
            text += line.text;
            text += lineEnd_;
        }
    return text;
}

Outcome IniFile::Save(const std::filesystem::path& path) const
{
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return Outcome::Failed(folder.string() + ": " + error.message());

    struct stat old { };
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return Outcome::Failed(Failure(path, errno));
    if (exists) {
        // A rename would replace whatever stands there, whatever its mode.
        if (!S_ISREG(old.st_mode)) return Outcome::Failed(path.string() + ": not a plain file");
        if (::access(path.c_str(), W_OK) != 0) return Outcome::Failed(Failure(path, errno));
        // Root passes the access check whatever the mode, so the write bits are tested as well:
        // 0444 & 0222 is 0. No call has failed here, hence the explicit EACCES.
        if ((old.st_mode & 0222) == 0) return Outcome::Failed(Failure(path, EACCES));
    }

    auto temp = path;
    temp += ".tmp" + std::to_string(::getpid());
    // Only this process makes this name; one that stands there was left by a
    // process with the same id that is gone.
    ::unlink(temp.c_str());
    // A replacement starts as 0600, so others cannot open it before the old mode is set; a new
    // file gets 0666 less the umask.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0) return Outcome::Failed(Failure(folder, errno));
    // Takes the error by value, as close and unlink may change errno.
    const auto fail = [&](int why, const std::filesystem::path& where) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return Outcome::Failed(Failure(where, why));
    };
    if (exists) {
        // Root writing a user's file gives it back; others cannot give files
        // away and keep their own.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0) { }
        // Follows fchown because a change of owner can clear the set-user-ID and set-group-ID
        // bits.
        if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno, path);
    }
    if (const std::error_code written = WriteAll(fd, Text())) return fail(written.value(), path);
    // Must precede the rename, or a crash could leave the name on a file whose data never reached
    // the disk.
    if (::fsync(fd) != 0) return fail(errno, path);
    // The descriptor is gone even when close reports an error, so this branch cleans up itself;
    // fail would close it twice.
    if (::close(fd) != 0) {
        const int why = errno;
        ::unlink(temp.c_str());
        return Outcome::Failed(Failure(path, why));
    }
    // The temporary file lies in the same folder, so the rename replaces the old file in one step.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int why = errno;
        ::unlink(temp.c_str());
        return Outcome::Failed(Failure(path, why));
    }
    // The rename itself reaches the disk with the folder.
    (void)SyncFolder(folder);
    return Outcome::Done();
}

}
