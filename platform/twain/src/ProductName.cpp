/*
 * Turns arbitrary text into a product name of at most 33 printable ASCII characters that equals no
 * entry of the given list. The text is cleaned first and cut second, and a number is appended only
 * when the result is already taken.
 */
#include "ProductName.h"

#include <algorithm>

namespace twain_dsm {

namespace {

constexpr std::size_t kLongest = 33;

std::string Clean(std::string_view wanted)
{
    std::string name;
    for (const char c : wanted) {
        const auto u = static_cast<unsigned char>(c);
        const bool unsafe = u < 0x20 || u >= 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?'
            || c == '"' || c == '<' || c == '>' || c == '|';
        const char kept = unsafe ? '-' : c;
        // Checked after the replacement, so a run of dots shrinks to one: "a..b" becomes "a.b".
        if (kept == '.' && !name.empty() && name.back() == '.') continue;
        if (kept == ' ' && (name.empty() || name.back() == ' ')) continue;
        name.push_back(kept);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.empty() || name == ".") name = "Scanner";
    return name;
}

std::string Cut(std::string name, std::size_t length)
{
    if (name.size() > length) name.resize(length);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    return name;
}

}

std::string MakeProductName(std::string_view wanted, const std::vector<std::string>& taken)
{
    const std::string base = Cut(Clean(wanted), kLongest);
    const auto used
        = [&](const std::string& name) { return std::find(taken.begin(), taken.end(), name) != taken.end(); };
    if (!used(base)) return base;
    for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // The base is cut again to make room: " (2)" takes 4 characters and leaves 29, " (10)"
        // leaves 28.
        const std::string name = Cut(base, kLongest - suffix.size()) + suffix;
        if (!used(name)) return name;
    }
}

}
