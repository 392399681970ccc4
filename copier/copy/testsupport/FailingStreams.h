#pragma once

// Stream devices that fail the way a disk does, for the copy cache tests.

#include <algorithm>
#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>

// Accepts `room` bytes, then fails every write, as a full disk does.
class FullDisk : public std::streambuf {
public:
    explicit FullDisk(std::size_t room) : room_(room) { }
    std::string written;
    std::size_t attempted = 0;

protected:
    int_type overflow(int_type c) override
    {
        ++attempted;
        if (c == traits_type::eof() || written.size() >= room_) return traits_type::eof();
        written.push_back(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        attempted += static_cast<std::size_t>(n);
        const std::streamsize taken = std::min<std::streamsize>(n, std::streamsize(room_ - written.size()));
        written.append(s, static_cast<std::size_t>(taken));
        return taken;
    }

private:
    std::size_t room_;
};

// Serves `bytes`, but the device fails after `good` of them. It cannot seek,
// so nobody can tell its length beforehand.
class FailingDevice : public std::streambuf {
public:
    FailingDevice(std::string bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) { }

protected:
    int_type underflow() override
    {
        if (at_ >= good_) throw std::ios_base::failure("device error");
        if (at_ >= bytes_.size()) return traits_type::eof();
        setg(&bytes_[at_], &bytes_[at_], &bytes_[at_] + 1);
        return traits_type::to_int_type(bytes_[at_++]);
    }

private:
    std::string bytes_;
    std::size_t good_;
    std::size_t at_ = 0;
};
