#pragma once

#include "Cube.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The colour profile stored for a mode: a cube of corrected node values, the
// input curve that normalises the scanned paper white, and the parameters of
// the inversion.
class Profile : public Cube {
public:
    static constexpr std::size_t kRecordSize = 2443;
    static constexpr short kRecordDim = 9;
    using Record = std::array<std::uint8_t, kRecordSize>;

    Profile();

    // Copies the measured cube and normalises it so that the measured white's
    // weakest channel becomes 255.
    int SetFromCube(const Cube* measured);

    // The profile's bytes: 256 input-curve bytes, then the three channel
    // bytes of every node, for a cube of any size; empty for an empty cube.
    std::vector<std::uint8_t> GetBytes() const;
    // The profile record the data tree keeps: only a 9 x 9 x 9 profile has
    // one.
    std::optional<Record> GetRecord() const;
    // Fills the cube (which must already have the size of the bytes) and the
    // curve; nothing changes unless all of them are there.
    bool SetRecord(const std::uint8_t* bytes, std::size_t size);
    // Writes the whole profile, of whatever size, or nothing (false).
    bool WriteToStream(std::ostream& out) const;
    // Reads one whole profile of this cube's size or changes nothing (false,
    // the stream failed).
    bool ReadFromStream(std::istream& in);

    // The one-call inversion; on failure this profile is cleared.
    int BuildInverse(short dim);
    void CheckLoopback(const unsigned char wanted[3], const unsigned char input[3]) const;
    void ApplyThroughLut(unsigned char colour[3], unsigned char out[3]) const;
    // Writes the record to a file; no file is left behind on failure.
    int Write(const std::string& fileName) const;
    void Dump() const;

    const std::array<unsigned char, 256>& Lut() const { return lut_; }
    float Saturation() const { return saturation_; }
    float Brightness() const { return brightness_; }
    float GreyBlend() const { return greyBlend_; }
    void SetSaturation(float value) { saturation_ = value; }
    void SetBrightness(float value) { brightness_ = value; }
    void SetGreyBlend(float value) { greyBlend_ = value; }

private:
    std::array<unsigned char, 256> lut_ {};
    float saturation_ = 1.0f;
    float brightness_ = 0.0f;
    float greyBlend_ = 0.5f;
};
