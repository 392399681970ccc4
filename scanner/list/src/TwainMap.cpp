/*
 * Splits the text of a TWAIN map into blocks, each a product line followed by its file lines up to
 * an empty line, and keeps blocks in text order without merging repeated products.
 */
#include "scanner/TwainMap.h"

inline namespace COPIVA_PIXEL_NS {

namespace {

// Lines that a line end follows: LF, CR or CR LF.
std::vector<std::string_view> EndedLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one end; a separate LF would add an empty line and close the block right
        // after its product name.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines;
}

}

std::vector<TwainMapEntry> ParseTwainMap(std::string_view text)
{
    std::vector<TwainMapEntry> map;
    const std::vector<std::string_view> lines = EndedLines(text);
    std::size_t i = 0;
    while (i < lines.size()) {
        TwainMapEntry entry;
        entry.productName = std::string(lines[i++]);
        while (i < lines.size() && !lines[i].empty()) entry.scannerFiles.emplace_back(lines[i++]);
        if (i < lines.size()) ++i; // the empty line that closes the block
        if (!entry.scannerFiles.empty()) map.push_back(std::move(entry));
    }
    return map;
}

}
