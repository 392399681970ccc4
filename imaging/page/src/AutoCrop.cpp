#include "imaging/AutoCrop.h"

#include "platform/TarnDib.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kChromaThreshold = 26;
constexpr int kGradientThreshold = 326; // squared Sobel magnitude
constexpr int kRunLength = 9;
constexpr int kMargin = 2;
constexpr std::uint8_t kMark = 255;

// One W x H byte map indexed by memory row (0 = the image's bottom) and column.
class ByteMap {
public:
    ByteMap(int width, int height) : width_(width), bytes_(std::size_t(width) * height, 0) { }
    std::uint8_t* Row(int y) { return bytes_.data() + std::size_t(y) * width_; }
    const std::uint8_t* Row(int y) const { return bytes_.data() + std::size_t(y) * width_; }
    std::uint8_t& At(int x, int y) { return Row(y)[x]; }
    std::uint8_t At(int x, int y) const { return Row(y)[x]; }

private:
    int width_;
    std::vector<std::uint8_t> bytes_;
};

void FillGreyAndChroma(const CTarnDib& image, ByteMap& grey, ByteMap& chroma)
{
    for (int y = 0; y < image.getHeight(); ++y) {
        const unsigned char* p = image.getLineStart(y);
        for (int x = 0; x < image.getWidth(); ++x, p += 3) {
            const int blue = p[0], green = p[1], red = p[2];
            grey.At(x, y) = static_cast<std::uint8_t>((red + green + blue) / 3);
            chroma.At(x, y) = static_cast<std::uint8_t>(
                std::max({ std::abs(red - green), std::abs(green - blue), std::abs(red - blue) }));
        }
    }
}

// Smooths the grey map in place from three rolling copies of its rows as they
// were before smoothing. The third copy starts zeroed: row 0's sums read it
// before any row has been copied there.
void SmoothGrey(ByteMap& grey, int width, int height)
{
    std::vector<std::uint8_t> lines(std::size_t(width) * 3, 0);
    std::uint8_t* first = lines.data();
    std::uint8_t* second = lines.data() + width;
    std::uint8_t* third = lines.data() + 2 * width;
    std::copy_n(grey.Row(0), width, lines.data());
    std::copy_n(grey.Row(1), width, lines.data() + width);
    const int last = width - 1;
    auto store = [&](int y, int x, int sum) { grey.At(x, y) = static_cast<std::uint8_t>(sum >> 3); };

    // Row 0.
    store(0, 0, third[0] + 2 * second[0] + second[1] + 3 * first[0] + first[1]);
    for (int x = 1; x < last; ++x)
        store(0, x, second[x + 1] + first[x + 1] + second[x - 1] + 2 * first[x - 1] + first[x] + third[x] + second[x]);
    store(0, last, second[last - 1] + 2 * first[last - 1] + third[last] + 2 * second[last] + 2 * first[last]);

    // Rows 1 .. H - 2. The names are passed on as first := second,
    // second := third, third := first, so from the second of these rows on
    // first and third name the same copy, which holds row y + 1.
    for (int y = 1; y <= height - 2; ++y) {
        std::copy_n(grey.Row(y + 1), width, third);
        store(y, 0, 2 * third[0] + 2 * second[0] + second[1] + 2 * first[0] + first[1]);
        for (int x = 1; x < last; ++x)
            store(y, x,
                  first[x - 1] + second[x - 1] + third[x - 1] + first[x] + second[x] + third[x] + first[x + 1]
                      + second[x + 1]);
        store(y, last,
              third[last - 1] + second[last - 1] + first[last - 1] + third[last] + 2 * second[last] + 2 * first[last]);
        first = second;
        second = third;
        third = first;
    }

    // Row H - 1.
    const int y = height - 1;
    store(y, 0, 3 * third[0] + 2 * second[0] + second[1] + first[0] + first[1]);
    for (int x = 1; x < last; ++x)
        store(y, x,
              third[x - 1] + second[x + 1] + third[x - 1] + second[x - 1] + first[x + 1] + third[x] + second[x]
                  + first[x]);
    store(y, last, 2 * third[last - 1] + second[last - 1] + third[last] + 2 * second[last] + 2 * first[last]);
}

// Coloured pixels and pixels on a Sobel edge of the smoothed grey; a
// neighbour outside the map is its nearest pixel inside.
void MarkEdges(const ByteMap& grey, const ByteMap& chroma, ByteMap& marks, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* above = grey.Row(std::max(y - 1, 0));
        const std::uint8_t* here = grey.Row(y);
        const std::uint8_t* below = grey.Row(std::min(y + 1, height - 1));
        for (int x = 0; x < width; ++x) {
            if (chroma.At(x, y) >= kChromaThreshold) {
                marks.At(x, y) = kMark;
                continue;
            }
            const int l = std::max(x - 1, 0), r = std::min(x + 1, width - 1);
            const int gx = (above[r] + 2 * here[r] + below[r]) - (above[l] + 2 * here[l] + below[l]);
            const int gy = (below[l] + 2 * below[x] + below[r]) - (above[l] + 2 * above[x] + above[r]);
            marks.At(x, y) = gx * gx + gy * gy >= kGradientThreshold ? kMark : 0;
        }
    }
}

// Clears horizontal runs shorter than the run length; longer runs stay whole.
void FilterRows(ByteMap& marks, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = marks.Row(y);
        int run = 0;
        for (int x = 0; x < width; ++x) {
            if (row[x] == 0) {
                run = 0;
                continue;
            }
            ++run;
            if (run < kRunLength)
                row[x] = 0;
            else if (run == kRunLength)
                std::fill(row + x - (kRunLength - 1), row + x + 1, kMark);
        }
    }
}

// Adds back the first run length pixels (from memory row 0) of every
// vertical run of the unfiltered marks that is long enough.
void AddColumnRuns(const ByteMap& unfiltered, ByteMap& marks, int width, int height)
{
    for (int x = 0; x < width; ++x) {
        int run = 0;
        for (int y = 0; y < height; ++y) {
            if (unfiltered.At(x, y) == 0) {
                run = 0;
                continue;
            }
            if (++run == kRunLength) {
                for (int k = 0; k < kRunLength; ++k) marks.At(x, y - k) = kMark;
            }
        }
    }
}

bool RowMarked(const ByteMap& marks, int y, int left, int right)
{
    const std::uint8_t* row = marks.Row(y);
    return std::any_of(row + left, row + right + 1, [](std::uint8_t m) { return m != 0; });
}

bool ColumnMarked(const ByteMap& marks, int x, int low, int high)
{
    for (int y = low; y <= high; ++y)
        if (marks.At(x, y) != 0) return true;
    return false;
}

}

void AutoCrop(const CTarnDib& image, IntRect& result)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (image.IsEmpty() || image.getBitsPerPixel() != 24 || width < kRunLength || height < kRunLength) {
        result = IntRect(0, 0, std::max(width, 0), std::max(height, 0));
        return;
    }

    ByteMap grey(width, height), chroma(width, height), marks(width, height);
    FillGreyAndChroma(image, grey, chroma);
    SmoothGrey(grey, width, height);
    MarkEdges(grey, chroma, marks, width, height);
    const ByteMap unfiltered = marks;
    FilterRows(marks, width, height);
    AddColumnRuns(unfiltered, marks, width, height);

    // All four edges are searched inside the same margin, so marks in the
    // outer rows or columns alone give the blank answer, never a crossed box.
    const int innerLeft = kMargin, innerRight = width - 1 - kMargin;
    const int innerLow = kMargin, innerHigh = height - 1 - kMargin;
    int low = innerLow;
    while (low <= innerHigh && !RowMarked(marks, low, innerLeft, innerRight)) ++low;
    int high = innerHigh, left = innerLeft, right = innerRight;
    if (low > innerHigh) {
        low = innerLow;
    } else {
        while (high > low && !RowMarked(marks, high, innerLeft, innerRight)) --high;
        while (left < innerRight && !ColumnMarked(marks, left, low, high)) ++left;
        while (right > left && !ColumnMarked(marks, right, low, high)) --right;
    }
    // Memory rows back to top-down rows, one below each marked row.
    result = IntRect(left, height - high, right + 1, height - low + 1);
}
