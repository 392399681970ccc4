#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A printer device context: the page geometry of one printer with one
// settings record, and the print document drawn on it.
namespace platform {

enum DeviceCap : int {
    HORZSIZE = 4,
    VERTSIZE = 6,
    HORZRES = 8,
    VERTRES = 10,
    RASTERCAPS = 38,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    PHYSICALWIDTH = 110,
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113,
};

inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_BANDING = 0x0002;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_STRETCHDIB = 0x2000;

inline constexpr int GDI_ERROR = -1;
inline constexpr int SP_ERROR = -1;

#pragma pack(push, 1)
struct BitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0; // positive: bottom row first
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// Stretch modes; the mode is kept, and images always reach the page pixel
// for pixel, never smoothed.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment: horizontal and vertical reference of TextOut's point.
inline constexpr int TA_LEFT = 0;
inline constexpr int TA_TOP = 0;
inline constexpr int TA_RIGHT = 2;
inline constexpr int TA_CENTER = 6;
inline constexpr int TA_BOTTOM = 8;
inline constexpr int TA_BASELINE = 24;

inline constexpr int FF_DONTCARE = 0x00;
inline constexpr int FF_ROMAN = 0x10;
inline constexpr int FF_SWISS = 0x20;
inline constexpr int FF_MODERN = 0x30;

// 0x00bbggrr.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(int red, int green, int blue)
{
    return ColorRef(red & 0xff) | ColorRef(green & 0xff) << 8 | ColorRef(blue & 0xff) << 16;
}

// A font as the programs ask for one, in device pixels. A positive height
// is the character cell's, a negative one the characters' own; a width of
// 0 keeps the face's proportions, another gives its average width.
struct LogFont {
    int height = 0;
    int width = 0;
    int weight = 0; // 0 regular, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int pitchAndFamily = FF_DONTCARE;
    std::string faceName;
};

struct DocInfo {
    std::string docName;
};

class DeviceContext {
public:
    virtual ~DeviceContext() = default;

    virtual int GetDeviceCaps(int index) const = 0;

    // Asked between pages while the document spools; answering false
    // cancels the document.
    virtual void SetAbortProc(std::function<bool()> abortProc) = 0;

    // Each answers above 0 (StartDoc: a job number) on success and
    // SP_ERROR or 0 when refused. Ending a page or document that was never
    // started, or after AbortDoc, does nothing and answers SP_ERROR.
    virtual int StartDoc(const DocInfo& info) = 0;
    virtual int StartPage() = 0;
    virtual int EndPage() = 0;
    virtual int EndDoc() = 0;
    virtual int AbortDoc() = 0;

    // Why the last of the document calls above, StretchDIBits or TextOut
    // was refused ("cannot write /home/ana/Documents/Copiva: Not a
    // directory"), worded for the message or the log; empty when it
    // succeeded. The answers above only say that it failed.
    virtual std::string LastErrorText() const { return {}; }

    // 24-bit rows (blue, green, red; each row padded to 4 bytes) stretched
    // onto the device rectangle. `bits` holds |biHeight| rows; the source
    // rectangle is counted from the bottom row when biHeight is positive.
    // Answers the number of source rows drawn, or GDI_ERROR.
    // Each answers the previous value.
    virtual int SetStretchBltMode(int mode) = 0;
    virtual LogFont SelectFont(const LogFont& font) = 0;
    virtual ColorRef SetTextColor(ColorRef colour) = 0;
    virtual int SetBkMode(int mode) = 0;
    virtual int SetTextAlign(int align) = 0;
    // UTF-8 text at (x, y) as the alignment says; false outside a page.
    virtual bool TextOut(int x, int y, std::string_view text) = 0;

    virtual int StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                              int srcHeight, const void* bits, const BitmapInfoHeader& header)
        = 0;
};

// "<what>: <the context's LastErrorText>", or `what` alone when it gave no
// reason: a refusal worded for the message or the log.
inline std::string Refusal(std::string_view what, const DeviceContext& dc)
{
    std::string text(what);
    if (const std::string reason = dc.LastErrorText(); !reason.empty()) text += ": " + reason;
    return text;
}

}
