#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// A bounded, repeatable fuzz run for a file reader inside the normal test
// suite: each round takes one of the valid seed files and damages it (flipped
// bits, random bytes, fields set to 0 or all ones, cut short, grown with
// garbage, a run of bytes copied elsewhere), then hands it to the reader. The
// reader must only survive it; the sanitizer build turns a bad access into a
// failure.
inline void RunMutationLoop(const std::vector<std::vector<std::byte>>& seeds, int rounds,
                            const std::function<void(const std::vector<std::byte>&)>& read,
                            std::uint32_t seed = 20261219)
{
    std::mt19937 random(seed);
    auto below = [&random](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(random() % n); };
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::byte> data = seeds[below(seeds.size())];
        int edits = 1 + int(below(4));
        for (int e = 0; e < edits; ++e) {
            switch (below(7)) {
            case 0:
                if (!data.empty()) data[below(data.size())] ^= std::byte(1u << below(8));
                break;
            case 1:
                if (!data.empty()) data[below(data.size())] = std::byte(random());
                break;
            case 2: // a 32-bit field zeroed or set to all ones
                if (data.size() >= 4) {
                    std::size_t at = below(data.size() - 3);
                    std::byte fill = random() % 2 ? std::byte { 0xFF } : std::byte { 0 };
                    for (int i = 0; i < 4; ++i) data[at + i] = fill;
                }
                break;
            case 3:
                data.resize(below(data.size() + 1));
                break;
            case 4:
                for (std::size_t i = 0, n = 1 + below(64); i < n; ++i) data.push_back(std::byte(random()));
                break;
            case 5:
                if (data.size() >= 2) {
                    std::size_t from = below(data.size()), to = below(data.size());
                    std::size_t n = std::min(below(16) + 1, data.size() - std::max(from, to));
                    for (std::size_t i = 0; i < n; ++i) data[to + i] = data[from + i];
                }
                break;
            default: // a 16-bit field to an extreme
                if (data.size() >= 2) {
                    std::size_t at = below(data.size() - 1);
                    data[at] = std::byte(random() % 2 ? 0xFF : 0x00);
                    data[at + 1] = std::byte(random() % 2 ? 0x7F : 0x80);
                }
                break;
            }
        }
        read(data);
    }
}
