#pragma once

#include <array>
#include <vector>

// Last-in-first-out work list of the cube inverter: entries of n node indices
// and n weights (4 for tetrahedra, 3 for triangles) with a tag.
class SearchList {
public:
    static constexpr int kMaxWidth = 4;

    explicit SearchList(int width) : width_(width) { }

    void Push(const int indices[], const float weights[]) { PushTagged(indices, weights, 0); }
    void PushTagged(const int indices[], const float weights[], int tag);
    int Pop(int indices[], float weights[]);
    int PopTagged(int indices[], float weights[], int* tag);
    // The i-th entry counted from the newest, left in place; 0 when i >= count.
    int GetAt(int i, int indices[], float weights[]) const;
    int GetAtTagged(int i, int indices[], float weights[], int* tag) const;
    void Clear() { entries_.clear(); }
    bool IsEmpty() const { return entries_.empty(); }
    int GetCount() const { return static_cast<int>(entries_.size()); }
    int Width() const { return width_; }

private:
    struct Entry {
        int tag;
        std::array<int, kMaxWidth> indices;
        std::array<float, kMaxWidth> weights;
    };
    void CopyOut(const Entry& entry, int indices[], float weights[]) const;

    int width_;
    std::vector<Entry> entries_; // the newest at the back
};
