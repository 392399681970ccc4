#pragma once

#include <cstddef>

// Writes "out of memory" to the standard error stream and ends the process
// with exit code 1: what the program does when a buffer it needs cannot be had.
[[noreturn]] void ExitOutOfMemory();

// Allocates `bytes` bytes, or ends the process as above. Sizes are checked by
// the caller in size_t, so an impossible size is reported the same way.
std::byte* AllocateOrExit(std::size_t bytes);
