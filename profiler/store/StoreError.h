#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// A change of the data tree that could not be made; the tree is as it was
// before the change began. The text says in Spanish what failed and what to
// do; the details say which file and the system's own words.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& text, std::string details = {})
        : std::runtime_error(text), details_(std::move(details))
    {
    }

    // A file operation the system refused: the text from the kind of
    // failure (a full disk, a tree that cannot be written), the details
    // "`action` `path`: <the system's message>".
    static StoreError FromSystem(std::string_view action, const std::filesystem::path& path, std::error_code error);

    const std::string& Details() const { return details_; }

private:
    std::string details_;
};

// The answer of a change: done, or the text and details of why not (the tree
// unchanged).
class [[nodiscard]] StoreResult {
public:
    static StoreResult Done() { return StoreResult(); }
    static StoreResult Failed(std::string text, std::string details = {})
    {
        StoreResult result;
        result.failed_ = true;
        result.reason_ = text.empty() ? std::string("No se ha podido guardar el modo.") : std::move(text);
        result.details_ = std::move(details);
        return result;
    }
    static StoreResult Failed(const StoreError& error) { return Failed(error.what(), error.Details()); }

    explicit operator bool() const { return !failed_; }
    // Empty when done.
    const std::string& Reason() const { return reason_; }
    const std::string& Details() const { return details_; }

private:
    bool failed_ = false;
    std::string reason_;
    std::string details_;
};
