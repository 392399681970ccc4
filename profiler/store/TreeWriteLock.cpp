/*
 * Takes the profile tree's lock, exclusive or shared, and turns a wait that ends without it into a
 * StoreError with the lock's own reason as details.
 */
#include "TreeWriteLock.h"

#include "StoreError.h"

namespace {

datatree::ProfileTreeLock Take(datatree::ProfileTreeLock::Kind kind)
{
    auto lock = datatree::ProfileTreeLock::Take(kind, kWriterPatience);
    if (!lock)
        throw StoreError("Otro programa está guardando o borrando perfiles en este momento. Espere a que termine "
                         "e inténtelo de nuevo.",
                         lock.Reason());
    return std::move(*lock);
}

}

// Declare the lock before its TreeChange: locals die in reverse order, so the undo still runs
// under the lock.
datatree::ProfileTreeLock LockTreeForChange() { return Take(datatree::ProfileTreeLock::Kind::Exclusive); }

datatree::ProfileTreeLock LockTreeForReading() { return Take(datatree::ProfileTreeLock::Kind::Shared); }
