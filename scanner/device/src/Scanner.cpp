/*
 * Fallback answers for optional queries, and ownership of the current strip.
 */
#include "scanner/Scanner.h"

inline namespace COPIVA_PIXEL_NS {

void Scanner::SetGray(bool) { }

bool Scanner::IsGray() { return false; }

bool Scanner::IsDocumentLoaded() { return true; }

ScanStrip* Scanner::NewStrip(int lines, int width, const IntPair& resolution)
{
    // Freed first, so two strips never coexist; earlier pointers dangle.
    strip_.reset();
    strip_ = std::make_unique<ScanStrip>(lines, width, resolution);
    return strip_.get();
}

}
