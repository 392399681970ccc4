#pragma once

#include "imaging/OutOfMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>

template <typename T> class Raster;

// Walks a raster element by element, row by row, skipping the row padding.
template <typename T> class RasterIterator {
public:
    RasterIterator(T* element, const Raster<T>& raster)
        : current_(reinterpret_cast<std::byte*>(element)), raster_(&raster)
    {
        const std::size_t offset = static_cast<std::size_t>(current_ - raster.Bits());
        const std::size_t stride = raster.Stride();
        rowStart_ = raster.Bits() + (stride == 0 ? 0 : offset / stride * stride);
        rowEnd_ = rowStart_ + raster.Stride() - raster.Padding();
    }

    T& operator*() const { return *reinterpret_cast<T*>(current_); }
    T* operator->() const { return reinterpret_cast<T*>(current_); }

    RasterIterator& operator++()
    {
        current_ += sizeof(T);
        if (current_ == rowEnd_) {
            current_ += raster_->Padding();
            rowStart_ = current_;
            rowEnd_ += raster_->Stride();
        }
        return *this;
    }

    RasterIterator operator++(int)
    {
        RasterIterator old = *this;
        ++*this;
        return old;
    }

    friend bool operator==(const RasterIterator& a, const RasterIterator& b) { return a.current_ == b.current_; }

private:
    std::byte* current_;
    std::byte* rowStart_;
    std::byte* rowEnd_;
    const Raster<T>* raster_;
};

// A two-dimensional buffer whose rows are padded to a multiple of 4 bytes, so
// that a row of 24-bit pixels is a valid DIB row. Rows lie top to bottom in
// one block that the raster owns. Row access is unchecked.
template <typename T> class Raster {
public:
    static_assert(std::is_trivially_copyable_v<T>, "rows are handed to the platform as bytes");

    // An impossible size (negative, or larger than memory can hold) ends the
    // process like exhausted memory.
    Raster(std::int64_t rows, std::int64_t width, const T& fill)
    {
        constexpr std::int64_t kLimit = std::numeric_limits<std::uint32_t>::max();
        if (rows < 0 || width < 0 || width > (kLimit - 3) / static_cast<std::int64_t>(sizeof(T)) || rows > kLimit)
            ExitOutOfMemory();
        rows_ = static_cast<std::uint32_t>(rows);
        width_ = static_cast<std::uint32_t>(width);
        const std::size_t rowBytes = std::size_t(width_) * sizeof(T);
        stride_ = static_cast<std::uint32_t>((rowBytes + 3) & ~std::size_t(3));
        padding_ = static_cast<std::uint32_t>(stride_ - rowBytes);
        // The block's size must fit 32 bits, as every size field of the
        // rows does; a larger one is no image this program makes.
        const std::size_t bytes = std::size_t(stride_) * rows_;
        if (bytes > std::numeric_limits<std::uint32_t>::max()) ExitOutOfMemory();
        bits_.reset(AllocateOrExit(bytes));
        for (std::uint32_t r = 0; r < rows_; ++r) {
            T* row = RowPtr(r);
            for (std::uint32_t c = 0; c < width_; ++c) row[c] = fill;
            // Padding is zeroed so that rows written to files are repeatable.
            std::memset(reinterpret_cast<std::byte*>(row) + rowBytes, 0, padding_);
        }
    }

    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    std::uint32_t Rows() const { return rows_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Stride() const { return stride_; }
    std::uint32_t Padding() const { return padding_; }
    std::size_t SizeInBytes() const { return std::size_t(stride_) * rows_; }

    std::byte* Bits() const { return bits_.get(); }
    T* RowPtr(std::size_t row) const { return reinterpret_cast<T*>(bits_.get() + std::size_t(stride_) * row); }
    std::span<T> Row(std::size_t row) const { return { RowPtr(row), width_ }; }

    RasterIterator<T> Begin() const { return RasterIterator<T>(reinterpret_cast<T*>(bits_.get()), *this); }
    RasterIterator<T> End() const
    {
        return RasterIterator<T>(reinterpret_cast<T*>(bits_.get() + SizeInBytes()), *this);
    }

private:
    std::uint32_t rows_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t stride_ = 0;
    std::uint32_t padding_ = 0;
    std::unique_ptr<std::byte[]> bits_;
};
