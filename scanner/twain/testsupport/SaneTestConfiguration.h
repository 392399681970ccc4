#pragma once

// SANE reads its configuration folder once per process, so every test of the
// program that starts it shares one: the test and pnm backends, a letter-size
// bed for the test backend.

#include "testsupport/TempFolder.h"

#include <fstream>

inline const TempFolder& SaneTestConfiguration()
{
    static const TempFolder folder;
    static const bool written = [] {
        std::ofstream(folder / "dll.conf") << "test\npnm\n";
        std::ofstream(folder / "test.conf") << "number_of_devices 1\ngeometry_max 300.0\ngeometry_quant 0.0\n";
        return true;
    }();
    (void)written;
    return folder;
}
