/*
 * Turns a failed allocation into a message on stderr and exit status 1, so AllocateOrExit never
 * returns null.
 */
#include "imaging/OutOfMemory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

void ExitOutOfMemory()
{
    std::fputs("out of memory\n", stderr);
    std::fflush(stderr);
    std::exit(1);
}

std::byte* AllocateOrExit(std::size_t bytes)
{
    auto* block = new (std::nothrow) std::byte[bytes == 0 ? 1 : bytes];
    if (block == nullptr) ExitOutOfMemory();
    return block;
}
