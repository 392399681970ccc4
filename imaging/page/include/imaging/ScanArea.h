/*
 * Holds one scanner's bed size in inches, its resolutions, a crop rectangle and a zoom, and
 * converts the bed to and from pixels at the current resolution. Load replaces the bed, the
 * resolutions and the TWAIN source together but leaves crop, zoom and scanner id alone. A crop is
 * fitted to the bed when it is set, by ClampToArea and then StoreTruncated; a later change of bed
 * does not fit it again.
 */
#pragma once

#include "imaging/Geometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A standard photo or paper size, inches.
struct PaperSize {
    std::string name;
    double width = 0.0;
    double height = 0.0;
};

// The selected scanner's description and the copier's scan geometry.
class CScanArea {
public:
    static constexpr double kDefaultWidth = 8.48;
    static constexpr double kDefaultHeight = 11.0;
    static constexpr int kDefaultResolution = 360;
    static constexpr int kMaxResolutions = 32;

    CScanArea(std::string_view modelName = {}, std::string_view twainSourceName = {});
    virtual ~CScanArea();

    // Reloads the description of the named scanner; defaults when it has none.
    int Load(std::string_view modelName, std::string_view twainSourceName = {});

    const std::string& GetModelName() const { return modelName_; }
    const std::string& GetRecordName() const { return recordName_; }
    void SetScannerId(int id) { scannerId_ = id; }
    int GetScannerId() const { return scannerId_; }
    bool UsesTwain() const { return twain_; }
    const std::string& GetTwainSourceName() const { return twainSourceName_; }

    double GetWidth() const { return width_; }
    double GetHeight() const { return height_; }
    void SetAreaPixels(int width, int height);
    int GetWidthPixels() const;
    int GetHeightPixels() const;
    void GetAreaRectPixels(IntRect& rect) const;

    // Takes the value as given, without looking it up in resolutions_; the bed keeps its inches,
    // so the pixel getters change with it.
    void SetResolution(int dpi) { resolution_ = dpi; }
    int GetResolution() const { return resolution_; }
    const std::vector<int>& GetResolutions() const { return resolutions_; }
    bool HasResolution(int dpi) const;
    bool IsResolutionUsable(int dpi) const;
    int GetBandHeight() const { return 10; }

    void GetCropRect(DoubleRect& rect) const { rect = crop_; }
    void SetCropRect(DoubleRect rect);
    void SetCropSize(double width, double height);
    void ClampToArea(DoubleRect& rect) const;

    void SetZoom(unsigned percent);
    unsigned GetZoom() const { return zoom_; }

    // The standard sizes that fit on the bed (0.02 inch of slack), in list order.
    std::vector<PaperSize> BuildFittingPaperList();
    // Expects name|width height| repeated, and returns the entries in text order, repeats
    // included.
    static std::vector<PaperSize> ParsePaperSizeList(std::string_view text);

private:
    void StoreTruncated(DoubleRect rect);

    std::vector<PaperSize> paperSizes_;
    // Set by the first BuildFittingPaperList call, so later calls only repeat the comparison with
    // the current bed.
    bool paperSizesParsed_ = false;
    double width_ = kDefaultWidth;
    double height_ = kDefaultHeight;
    DoubleRect crop_;
    unsigned zoom_ = 100;
    std::string modelName_;
    std::string recordName_;
    int scannerId_ = 0;
    std::vector<int> resolutions_;
    int resolution_ = kDefaultResolution;
    bool twain_ = false;
    std::string twainSourceName_;
};
