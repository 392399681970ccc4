#pragma once

#include "platform/Outcome.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// A document name as a file name that stays inside its folder: no path
// separators or control characters, no leading dots, at most 120 bytes cut
// where a UTF-8 character begins.
std::string SafeFileStem(std::string_view docName);

// link(2) as the delivery calls it; tests put a file system without hard
// links in its place.
using HardLink = std::function<int(const char* from, const char* to)>;

// Puts the finished work file into `folder` as "<stem>.pdf", or
// "<stem> (n).pdf" when that name is taken, never replacing a file that is
// there. A hard link where the file system has them, else an exclusive
// create and a copy, so FAT, network and FUSE folders receive documents too.
// Failed, with the path and the system's reason, when the folder took no
// file; nothing half-written stays then.
Outcome DeliverIntoFolder(const std::filesystem::path& workFile, const std::filesystem::path& folder,
                          std::string_view stem, const HardLink& hardLink);

}
