#include "editor/ModulePin.h"

#include <atomic>

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#elif defined (__linux__)
 #include <dlfcn.h>
 #include <link.h>
#endif

namespace
{
    std::atomic<bool> pinned { false };
}

void pinThisModule() noexcept
{
    if (pinned.load())
        return;

    bool done = false;

   #if defined (_WIN32)
    HMODULE module = nullptr;
    done = GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                               reinterpret_cast<LPCWSTR> (&pinThisModule), &module) != 0;
   #elif defined (__linux__)
    // Opening the already loaded module again with RTLD_NODELETE makes every later dlclose leave it
    // mapped; the handle is never closed. The main program, whose name is empty, is never unloaded.
    Dl_info info {};
    link_map* module = nullptr;

    if (dladdr1 (reinterpret_cast<void*> (&pinThisModule), &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP) != 0
        && module != nullptr && module->l_name != nullptr)
        done = module->l_name[0] == '\0'
               || dlopen (module->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
   #endif

    if (done)
        pinned.store (true);
}

bool isThisModulePinned() noexcept
{
    return pinned.load();
}
