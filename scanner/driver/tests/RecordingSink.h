#pragma once

#include "imaging/ScanSink.h"
#include "imaging/ScanStrip.h"

#include <vector>

// Keeps every line it is given, with the strips' first lines and counts.
class RecordingSink : public ScanSink {
public:
    struct Strip {
        int firstLine;
        int lineCount;
    };

    bool Begin(ScanStrip* strip) override
    {
        area = strip->GetArea();
        resolution = strip->GetResolution();
        beginLines = strip->LineCount();
        return true;
    }

    bool Write(ScanStrip* strip) override
    {
        strips.push_back({ strip->FirstLine(), strip->LineCount() });
        for (int row = 0; row < strip->LineCount(); ++row) {
            const RgbPixel* line = strip->RowPtr(row);
            lines.emplace_back(line, line + strip->GetWidth());
        }
        return writesBeforeStop < 0 || static_cast<int>(strips.size()) < writesBeforeStop;
    }

    IntRect area;
    IntPair resolution;
    int beginLines = -1;
    std::vector<Strip> strips;
    std::vector<std::vector<RgbPixel>> lines;
    int writesBeforeStop = -1; // answer false on this Write (counted from 1)
};
