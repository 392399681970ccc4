#pragma once

#include "imaging/Geometry.h"
#include "scanner/ScannerHandle.h"

#include <functional>
#include <memory>
#include <vector>

class CScanArea;
class QObject;

inline namespace COPIVA_PIXEL_NS {

// The listed resolution nearest to the wanted one (First values only; of
// two at the same distance the earlier); the wanted one when the list is
// empty. Both members of the answer are equal.
IntPair NearestResolution(const std::vector<IntPair>& resolutions, IntPair wanted);

// The copy job's scanner handle.
class CopyScannerHandle : public ScannerHandle {
public:
    explicit CopyScannerHandle(std::unique_ptr<Scanner> scanner) : ScannerHandle(std::move(scanner)) { }

    // The wanted resolution when the scanner lists it; otherwise half of it,
    // and the half-resolution flag is set.
    void SetResolutionOrHalf(IntPair wanted);
    bool IsHalfResolution() const { return halfResolution_; }

private:
    bool halfResolution_ = false;
};

// Opens the scanner the scan area names: its TWAIN source (with `parent` as
// the source's owner), otherwise the maker's driver scanner.
using ScannerOpener = std::function<std::unique_ptr<Scanner>(const CScanArea& area, QObject* parent)>;
std::unique_ptr<Scanner> OpenScanAreaScanner(const CScanArea& area, QObject* parent);

}
