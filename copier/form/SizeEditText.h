#pragma once
// The crop sizes the user types, in inches.
#include <string_view>

// A number at the start of the text (leading blanks and a '+' allowed, what
// follows ignored), read the same under every locale. Text that holds no
// finite number, and sizes of 0.001 inch or less, give 0.1 inch.
double ParseSizeText(std::string_view text);
