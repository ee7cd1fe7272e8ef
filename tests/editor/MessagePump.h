#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // JUCE's own message-loop step; the public loop helpers need modal loops, which are off.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop on the calling (message) thread until done() holds or timeoutMs passes.
template <typename Predicate>
bool pumpMessagesUntil (Predicate done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

inline void pumpMessagesFor (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

// JUCE installs a forgiving X error handler only in standalone applications. Without one, Xlib's
// default ends the process on the harmless errors that a bare virtual X server (no window manager, so
// no WM_STATE atom) provokes once a window is on the desktop. Call before putting a window on it.
inline void ignoreXErrorsAsStandaloneAppsDo()
{
    juce::Desktop::getInstance();   // opens the display first, so the handler set here stays

   #if JUCE_LINUX
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
   #endif
}
