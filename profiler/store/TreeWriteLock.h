#pragma once

#include "imaging/ProfileTreeLock.h"

#include <chrono>

// How long a change waits for another program's change of the tree to end.
inline constexpr std::chrono::milliseconds kWriterPatience { 3000 };

// The exclusive lock on the profile tree for one change, taken before its
// files are read and held until it is committed or undone; StoreError when
// another program keeps the tree longer than kWriterPatience.
datatree::ProfileTreeLock LockTreeForChange();
// The shared lock for a check that reads the tree; StoreError likewise.
datatree::ProfileTreeLock LockTreeForReading();
