#include "editor/ModulePin.h"

#include <juce_core/system/juce_TargetPlatform.h>

#include <atomic>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#elif JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <dlfcn.h>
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

   #if JUCE_WINDOWS
    HMODULE module = nullptr;
    done = GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                               reinterpret_cast<LPCWSTR> (&pinThisModule), &module) != 0;
   #elif JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // Opening the already loaded binary again with RTLD_NODELETE makes every later dlclose leave
    // it mapped; the handle is never closed. The main program is never unloaded and cannot be
    // opened by its path, so there is nothing to pin then.
    Dl_info info {};

    if (dladdr (reinterpret_cast<void*> (&pinThisModule), &info) != 0 && info.dli_fname != nullptr)
        done = dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
   #endif

    if (done)
        pinned.store (true);
}

bool isThisModulePinned() noexcept
{
    return pinned.load();
}
