#pragma once

#include "imaging/ColorTransform.h"

// Moves the grey part of the complements (cyan, magenta, yellow) along the
// black curve, then passes each complement through its own channel curve
// (the inherited red, green and blue tables).
class GrayBalanceTransform : public RgbLutTransform {
public:
    GrayBalanceTransform(int cyan, int magenta, int yellow, int black);
    int Apply(std::uint8_t* bits, int bytesPerRow, int rows) override;
    int IsTableTransform() const override { return 0; }

    // Composes the channel curves with a table transform; the black curve
    // stays as it is.
    int Compose(const ColorTransform* next) override;

    const ByteTable& BlackTable() const { return black_; }

private:
    void BuildTables(int cyan, int magenta, int yellow, int black);

    ByteTable black_ {};
};
