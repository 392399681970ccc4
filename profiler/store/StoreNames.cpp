/*
 * Makes and checks the names the store uses, working on UTF-8 text without cutting a character in
 * half. The functions that shorten or clean a name step through it by character length, and a byte
 * that starts no character counts as one character, so they advance on broken text too. Limits
 * called `count` are in characters, while the limit for mode names is in bytes.
 */
#include "StoreNames.h"

#include "platform/WindowsPath.h"

#include <array>
#include <charconv>
#include <istream>

namespace {

// The length of the UTF-8 character at the start of `text`, or 0 when the
// bytes there are not one.
std::size_t CharacterLength(std::string_view text)
{
    // `text` must not be empty. For "ñ" (C3 B1) the lead C3 gives 2, and B1 passes as a
    // continuation byte because its top bits are 10.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80  ? 1
        : lead >= 0xC2 && lead < 0xE0 ? 2
        : lead >= 0xE0 && lead < 0xF0 ? 3
        : lead >= 0xF0 && lead < 0xF5 ? 4
                                      : 0;
    if (length == 0 || length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    return length;
}

bool KeptAsItIs(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-'
        || c == '_' || c == '(' || c == ')' || c == '+';
}

std::string Suffix(int counter)
{
    // "%2d": a blank before a single digit.
    std::array<char, 16> digits;
    auto end = std::to_chars(digits.data(), digits.data() + digits.size(), counter).ptr;
    std::string text(digits.data(), end);
    return text.size() < 2 ? " " + text : text;
}

}

std::istream& ReadLine(std::istream& in, std::string& line)
{
    line.clear();
    char c;
    while (in.get(c)) {
        // A last line without a line end leaves its text in `line` and the stream failed, so a
        // caller that tests only the stream would miss it.
        if (c == '\n') break;
        if (c == '\r') {
            // Takes the LF of a CR LF pair, which would otherwise be read as an extra empty line.
            if (in.peek() == '\n') in.get();
            break;
        }
        line += c;
    }
    return in;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
        const std::size_t length = CharacterLength(text.substr(end));
        // With "Añb" and a count of 2, `end` goes from 0 to 1 to 3, which gives "Añ".
        end += length == 0 ? 1 : length;
    }
    return text.substr(0, end);
}

std::string SafeFileBase(std::string_view name, std::size_t count)
{
    std::string base;
    std::size_t position = 0;
    for (std::size_t taken = 0; taken < count && position < name.size(); ++taken) {
        const std::size_t length = CharacterLength(name.substr(position));
        if (length == 1 && KeptAsItIs(name[position]))
            base += name[position];
        else if (length > 1)
            base += name.substr(position, length);
        else
            base += '_';
        position += length == 0 ? 1 : length;
    }
    if (base.empty()) return "_";
    // Tested after cutting and replacing, because either can produce the reserved name: "capsula"
    // cut to 4 gives "caps", then "caps_", one character over `count`.
    if (platform::EqualsIgnoringCase(base, "caps")) base += '_';
    return base;
}

std::string MakeUniqueName(const std::filesystem::path& folder, std::string_view name, std::string_view extension)
{
    const std::string stem(FirstCharacters(name, 6));
    // For "Oficina" the candidates are "Oficin", "Oficin 0", "Oficin 1" and so on to "Oficin10".
    // The result leaves out the extension, and nothing reserves it until the caller creates the
    // file.
    for (int counter = -1;; ++counter) {
        std::string candidate = counter < 0 ? stem : stem + Suffix(counter);
        std::error_code error;
        if (!std::filesystem::exists(platform::ResolvePath(folder, candidate + std::string(extension)), error))
            return candidate;
    }
}

std::optional<std::string> CheckModeName(std::string_view name)
{
    if (name.empty()) return "El nombre del modo está vacío.";
    // Counts bytes, so each "ñ" uses two of the 39.
    if (name.size() > kMaxModeNameBytes)
        return "El nombre del modo es demasiado largo (" + std::to_string(kMaxModeNameBytes) + " bytes como máximo).";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "El nombre del modo contiene un carácter de control.";
    return std::nullopt;
}
