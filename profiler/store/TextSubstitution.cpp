/*
 * Fills numbered placeholders in one pass from left to right; the three public functions only
 * gather their arguments into an array for it.
 */
#include "TextSubstitution.h"

#include <array>
#include <span>

namespace {

void Substitute(std::string& result, std::string_view text, std::span<const std::string_view> args)
{
    // `result` is emptied first, so neither `text` nor an argument may view its contents.
    result.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            const int n = text[i + 1] - '1';
            // A number without an argument stays as text: with two arguments, "%3" gives n = 2 and
            // is copied.
            if (n >= 0 && n < static_cast<int>(args.size())) {
                // Inserted text is not scanned again, so an argument containing "%2" appears
                // literally.
                result += args[static_cast<std::size_t>(n)];
                ++i;
                continue;
            }
        }
        result += text[i];
    }
}

}

void SubstituteArgs1(std::string& result, std::string_view text, std::string_view arg1)
{
    const std::array args { arg1 };
    Substitute(result, text, args);
}

void SubstituteArgs2(std::string& result, std::string_view text, std::string_view arg1, std::string_view arg2)
{
    const std::array args { arg1, arg2 };
    Substitute(result, text, args);
}

void SubstituteArgs3(std::string& result, std::string_view text, std::string_view arg1, std::string_view arg2,
                     std::string_view arg3)
{
    const std::array args { arg1, arg2, arg3 };
    Substitute(result, text, args);
}
