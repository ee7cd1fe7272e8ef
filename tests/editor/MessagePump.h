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
