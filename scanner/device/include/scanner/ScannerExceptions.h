#pragma once

#include "imaging/PixelOrder.h"

#include <exception>
#include <string>

// The failures of scanner access. Thrown by value; texts are English and
// never shown to the user as they stand, save the scanner's own words that
// follow them (the words of SANE, say, after a colon). A handler that tells a cancel from
// other failures catches ScannerCancelException first.

class ScannerException : public std::exception {
public:
    explicit ScannerException(std::string message) : message_(std::move(message)) { }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A scan or a print that the user or the source cancelled.
class ScannerCancelException : public ScannerException {
public:
    using ScannerException::ScannerException;
};

// A scan that could not start because the scanner's document feeder is
// empty: loading a document and scanning again may succeed.
class ScannerNoDocumentException : public ScannerException {
public:
    using ScannerException::ScannerException;
};

// A library that cannot be loaded.
class LibraryException : public std::exception {
public:
    explicit LibraryException(const std::string& path) : message_("can't open library " + path) { }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Failures of the identification channel; caught inside scanner identification.
class BidiException {
public:
    explicit BidiException(std::string message) : message_(std::move(message)) { }
    std::string GetMessage() const { return message_; }

private:
    std::string message_;
};
