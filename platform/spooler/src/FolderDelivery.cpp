/*
 * Moves a finished work file into a folder under a name that is still free. DeliverIntoFolder
 * tries numbered names in turn, first by hard link and, once a link fails for a reason other than
 * a taken name, by exclusive create and copy. Both ways let the file system decide whether a name
 * is free, so there is no gap between a check and the creation. The work file itself is left in
 * place for the caller to remove.
 */
#include "FolderDelivery.h"

#include "platform/FileDescriptor.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kMaxStemBytes = 120;

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop goes on with the rest, and an
        // interrupted call is repeated.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

bool CopyContents(int from, int to)
{
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, buffer.data(), std::size_t(got))) return false;
    }
}

// "cannot write <path>: <the system's reason>", from errno.
std::string SystemFailure(std::string_view what, const std::filesystem::path& path)
{
    const int error = errno;
    // A write that took no byte and gave no reason is a full device.
    return std::string(what) + " " + path.string() + ": " + std::system_category().message(error ? error : ENOSPC);
}

enum class Copied { Done, NameTaken, Failed };

// O_EXCL never replaces a file that is already there. `reason` tells why
// it Failed.
Copied CopyExclusive(const std::filesystem::path& workFile, const std::filesystem::path& target, std::string& reason)
{
    FileDescriptor from(::open(workFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.Get() < 0) {
        reason = SystemFailure("no se puede leer el archivo de trabajo", workFile);
        return Copied::Failed;
    }
    FileDescriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (to.Get() < 0) {
        if (errno == EEXIST) return Copied::NameTaken;
        reason = SystemFailure("no se puede escribir", target);
        return Copied::Failed;
    }
    // Clears what earlier calls left, so that a write that takes 0 bytes without setting errno is
    // reported by SystemFailure as a full device.
    errno = 0;
    bool copied = CopyContents(from.Get(), to.Get()) && ::fsync(to.Get()) == 0;
    // Some file systems report a failed write only at close, so its answer counts before the copy
    // is called done.
    if (copied) copied = to.Close();
    if (copied) return Copied::Done;
    // The reason is worded before the unlink, which could overwrite errno.
    reason = SystemFailure("no se puede escribir", target);
    ::unlink(target.c_str());
    return Copied::Failed;
}

}

std::string SafeFileStem(std::string_view docName)
{
    std::string stem;
    for (const char c : docName) {
        const auto u = static_cast<unsigned char>(c);
        stem += (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) ? '_' : c;
    }
    // Runs after the replacement: "../a/b" becomes ".._a_b" and then "_a_b". A name of only dots
    // and spaces ends up empty and becomes "document".
    const auto first = stem.find_first_not_of(". ");
    stem = first == std::string::npos ? std::string() : stem.substr(first);
    if (stem.size() > kMaxStemBytes) {
        // With a two-byte character in bytes 119 and 120, stem[120] is its second byte, so the cut
        // moves back to 119 and drops the character whole.
        std::size_t cut = kMaxStemBytes;
        // Never inside a character: back to the first byte of the one cut.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem.empty() ? std::string("document") : stem;
}

Outcome DeliverIntoFolder(const std::filesystem::path& workFile, const std::filesystem::path& folder,
                          std::string_view stem, const HardLink& hardLink)
{
    bool linksWork = true;
    for (int n = 1; n < 10000; ++n) {
        const std::string name
            = n == 1 ? std::string(stem) + ".pdf" : std::string(stem) + " (" + std::to_string(n) + ").pdf";
        const std::filesystem::path target = folder / name;
        if (linksWork) {
            // A hard link never replaces a file that is already there.
            if (hardLink(workFile.c_str(), target.c_str()) == 0) return Outcome::Done();
            // Relies on hardLink setting errno as link(2) does. A taken name moves on to the next
            // number; another error turns links off for the remaining names, and this same name is
            // tried again by copying.
            if (errno == EEXIST) continue;
            linksWork = false;
        }
        std::string reason;
        switch (CopyExclusive(workFile, target, reason)) {
        case Copied::Done:
            return Outcome::Done();
        case Copied::NameTaken:
            continue;
        case Copied::Failed:
            return Outcome::Failed(std::move(reason));
        }
    }
    // Reached only when all 9999 names, from "<stem>.pdf" to "<stem> (9999).pdf", were taken.
    return Outcome::Failed("todos los nombres de " + std::string(stem) + " en " + folder.string() + " están ocupados");
}

}
