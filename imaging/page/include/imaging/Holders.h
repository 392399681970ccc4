#pragma once

#include "imaging/ScanStrip.h"

#include <cstddef>
#include <memory>

// Owns one heap block; a null block is allowed.
class BufferHolder {
public:
    explicit BufferHolder(std::unique_ptr<std::byte[]> block = nullptr) : block_(std::move(block)) { }
    explicit BufferHolder(std::size_t bytes) : block_(AllocateOrExit(bytes)) { }

    std::byte* Get() const { return block_.get(); }

private:
    std::unique_ptr<std::byte[]> block_;
};

// Owns at most one grey line buffer.
class GreyLineHolder {
public:
    explicit GreyLineHolder(std::unique_ptr<GreyLineBuffer> buffer = nullptr) : buffer_(std::move(buffer)) { }

    GreyLineBuffer* operator->() const { return buffer_.get(); }
    GreyLineBuffer* Get() const { return buffer_.get(); }

    // Frees the held buffer first, then takes the new one.
    void Reset(std::unique_ptr<GreyLineBuffer> buffer = nullptr)
    {
        buffer_.reset();
        buffer_ = std::move(buffer);
    }

private:
    std::unique_ptr<GreyLineBuffer> buffer_;
};
