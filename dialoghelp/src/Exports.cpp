#include "relievo/Relievo.h"

#include <dlfcn.h>

extern "C" void InitRelievoDLL()
{
    // Registers the library's event before any of its dialogs is used, so
    // that every dialog and every sender agrees on its number.
    relievo::WmSubclassFailed();
}

extern "C" void* C3DGetInstance_h()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&C3DGetInstance_h), &info) == 0) return nullptr;
    return info.dli_fbase;
}
