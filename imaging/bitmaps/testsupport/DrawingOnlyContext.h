#pragma once
// A device context that accepts every call and draws nowhere: the base of
// the devices that tests and fuzz targets hand to packed bitmaps, which say
// only what StretchDIBits does with the rows.
#include "platform/DeviceContext.h"

#include <functional>
#include <string_view>

class DrawingOnlyContext : public platform::DeviceContext {
public:
    int GetDeviceCaps(int) const override { return 0; }
    void SetAbortProc(std::function<bool()>) override { }
    int StartDoc(const platform::DocInfo&) override { return 1; }
    int StartPage() override { return 1; }
    int EndPage() override { return 1; }
    int EndDoc() override { return 1; }
    int AbortDoc() override { return 1; }
    int SetStretchBltMode(int) override { return 0; }
    platform::LogFont SelectFont(const platform::LogFont& font) override { return font; }
    platform::ColorRef SetTextColor(platform::ColorRef colour) override { return colour; }
    int SetBkMode(int mode) override { return mode; }
    int SetTextAlign(int align) override { return align; }
    bool TextOut(int, int, std::string_view) override { return true; }
};
