#pragma once

#include "scanner/Scanner.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

// The pixel of image line y, column x that a PatternScanner delivers.
inline RgbPixel PatternPixel(int x, int y)
{
    return RgbPixel(static_cast<std::uint8_t>(x * 5 + y), static_cast<std::uint8_t>(y * 3),
                    static_cast<std::uint8_t>(x + 2 * y));
}

// A scanner that delivers a width x height image strip by strip, with the
// misbehaviour a test asks for. Lines outside the image are painted with
// StrayPixel, so a sink that keeps them shows it.
class PatternScanner : public Scanner {
public:
    struct Script {
        int width = 13;
        int height = 30;
        int stripRows = 7;
        IntPair resolution = IntPair(50);
        int firstLine = 0; // negative: the first strip starts above the image
        int overrun = 0;   // lines past the image in the last strip
        bool repeatFirstStrip = false;
        int endsAfter = -1; // the image ends early after this many lines
        std::function<RgbPixel(int, int)> pixel = PatternPixel;
    };
    static constexpr RgbPixel StrayPixel { 1, 2, 3 };

    explicit PatternScanner(Script script) : script_(std::move(script)) { }

    std::string GetName() override { return "pattern"; }
    std::string GetRomVersion() override { return {}; }
    void GetResolutions(std::vector<IntPair>& list) override { list.push_back(script_.resolution); }
    void SetResolution(const IntPair&) override { }
    void SetMagnification(double) override { }
    void Reset() override { }
    ScanRect GetMaxScanArea() override { return { 0, 0, 8.5, 11.7 }; }
    void SetScanArea(const ScanRect&) override { }
    void SetDraftMode(bool) override { }
    void GetZoomRange(double*, double*, double*) override { }

    ScanStrip* StartScan() override
    {
        const int capacity = script_.stripRows + script_.overrun + std::max(0, -script_.firstLine);
        ScanStrip* strip = NewStrip(capacity, script_.width, script_.resolution);
        SetStripArea(IntRect(0, 0, script_.width, script_.height));
        next_ = script_.firstLine;
        return strip;
    }

    bool ReadStrip() override
    {
        ++stripsRead;
        int first = next_;
        const int last = script_.endsAfter >= 0 ? std::min(script_.endsAfter, script_.height) : script_.height;
        int end = std::min(std::max(next_, 0) + script_.stripRows, last);
        const bool repeat = script_.repeatFirstStrip && stripsRead == 2;
        if (repeat) {
            first = 0;
            end = std::min(script_.stripRows, script_.height);
        } else {
            next_ = end;
        }
        const bool done = next_ >= last;
        if (done && !repeat) end += script_.overrun;
        SetStripFirstLine(first);
        SetStripEndLine(end);
        for (int line = first; line < end; ++line) {
            RgbPixel* row = Strip()->RowPtr(line - first);
            for (int x = 0; x < script_.width; ++x)
                row[x] = line >= 0 && line < script_.height ? script_.pixel(x, line) : StrayPixel;
        }
        return done;
    }

    void AbortScan() override { ++aborts; }

    int stripsRead = 0;
    int aborts = 0;

private:
    Script script_;
    int next_ = 0;
};

}
