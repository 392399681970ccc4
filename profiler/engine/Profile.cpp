/*
 * Holds a colour cube together with a 256-entry input curve, and moves both between memory,
 * streams and files. SetFromCube derives the curve from the measured white and runs the nodes
 * through it; BuildInverse then turns that cube into its inverse in place. Reading, writing and
 * the fixed-size record share one byte layout, built by GetBytes and taken apart by SetRecord.
 * Reading needs a cube that already has its size, because the bytes carry no dimensions.
 */
#include "Profile.h"

#include "InverseBuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <ostream>

Profile::Profile()
{
    for (int i = 0; i < 256; ++i) lut_[i] = static_cast<unsigned char>(i);
}

int Profile::SetFromCube(const Cube* measured)
{
    if (measured == nullptr) return 0;
    if (!CopyFrom(measured)) return 0;
    const int last = Size() - 1;
    const int m = std::min({ At(0, last), At(1, last), At(2, last) });
    // The last node is the paper white. If its weakest channel is 204, the factor is 1.25: 100
    // becomes 125, 204 becomes 255, and 220 would give 275 and is held at 255. A zero channel
    // keeps the factor at 1 and avoids the division.
    const float factor = m == 0 ? 1.0f : 255.0f / float(m);
    for (int i = 0; i < 256; ++i) {
        const float v = float(i) * factor;
        lut_[i] = v < 0.0f ? 0 : (v > 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(v + 0.5f)));
    }
    for (int c = 0; c < NumChannels(); ++c)
        for (int node = 0; node < Size(); ++node) Set(c, node, lut_[At(c, node)]);
    return 1;
}

std::vector<std::uint8_t> Profile::GetBytes() const
{
    if (NumChannels() != 3 || Size() <= 0) return {};
    std::vector<std::uint8_t> bytes(lut_.begin(), lut_.end());
    bytes.reserve(lut_.size() + 3 * std::size_t(Size()));
    for (int node = 0; node < Size(); ++node)
        for (int c = 0; c < 3; ++c) bytes.push_back(At(c, node));
    return bytes;
}

std::optional<Profile::Record> Profile::GetRecord() const
{
    // For 9 nodes per axis the size is 256 + 3 * 729 = 2443 bytes.
    if (Dim() != kRecordDim) return std::nullopt;
    const std::vector<std::uint8_t> bytes = GetBytes();
    if (bytes.size() != kRecordSize) return std::nullopt;
    Record record {};
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return record;
}

bool Profile::SetRecord(const std::uint8_t* bytes, std::size_t size)
{
    // Checked before the first byte is copied, so a wrong size leaves curve and nodes as they
    // were.
    if (NumChannels() != 3 || Size() <= 0 || size != lut_.size() + 3 * std::size_t(Size())) return false;
    std::copy_n(bytes, lut_.size(), lut_.begin());
    std::size_t at = lut_.size();
    for (int node = 0; node < Size(); ++node)
        for (int c = 0; c < 3; ++c) Set(c, node, bytes[at++]);
    return true;
}

bool Profile::WriteToStream(std::ostream& out) const
{
    const std::vector<std::uint8_t> bytes = GetBytes();
    if (bytes.empty()) {
        out.setstate(std::ios::failbit);
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool Profile::ReadFromStream(std::istream& in)
{
    if (NumChannels() != 3 || Size() <= 0) {
        in.setstate(std::ios::failbit);
        return false;
    }
    // Read into a buffer first, so that a short stream cannot leave the profile half replaced.
    std::vector<std::uint8_t> bytes(lut_.size() + 3 * std::size_t(Size()));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()) || !SetRecord(bytes.data(), bytes.size())) {
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

int Profile::BuildInverse(short dim)
{
    // The builder writes its result back into this profile in its last step, or clears it on
    // failure.
    CInverseBuilder builder(this, dim);
    while (builder.IsRunning()) builder.Step();
    return builder.Finished() ? 1 : 0;
}

void Profile::CheckLoopback(const unsigned char wanted[3], const unsigned char input[3]) const
{
    unsigned char seen[3];
    Interpolate(input, seen);
    for (int c = 0; c < 3; ++c) {
        const int d = int(seen[c]) - int(wanted[c]);
        // A channel may be off by 2 either way; the first one beyond that prints the whole colour
        // and ends the check.
        if (d * d > 4) {
            std::cout << "ingamut loopback failed: (" << int(wanted[0]) << ", " << int(wanted[1]) << ", "
                      << int(wanted[2]) << ") -> (" << int(seen[0]) << ", " << int(seen[1]) << ", " << int(seen[2])
                      << ")\n";
            return;
        }
    }
}

void Profile::ApplyThroughLut(unsigned char colour[3], unsigned char out[3]) const
{
    // The caller's colour is changed too: it holds the curve's output afterwards.
    for (int c = 0; c < 3; ++c) colour[c] = lut_[colour[c]];
    Interpolate(colour, out);
}

int Profile::Write(const std::string& fileName) const
{
    // Tested before opening, since opening truncates: an empty profile leaves an existing file
    // alone.
    if (GetBytes().empty()) return 0;
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    // The flush brings out errors that buffering would hide until the file is closed.
    if (!WriteToStream(out) || !out.flush()) {
        // Closed first because some platforms refuse to remove an open file.
        out.close();
        std::error_code ignored;
        std::filesystem::remove(fileName, ignored);
        return 0;
    }
    return 1;
}

void Profile::Dump() const
{
    std::cout << "\nShowing Profile:\n"
              << "LUT:\n";
    for (int i = 0; i < 256; ++i) std::cout << "[ " << i << "] --> " << int(lut_[i]) << '\n';
    Cube::Dump();
}
