#pragma once

#include <juce_core/juce_core.h>

// Threads of this process with the given name; JUCE and the update check name their threads on Linux.
inline int countThreadsNamed (const juce::String& name)
{
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;

    return count;
}

// Polls done() until it holds or timeoutMs passes; for use where no message loop runs.
template <typename Predicate>
bool waitUntil (Predicate done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

inline bool waitUntilNoThreadNamed (const juce::String& name, int timeoutMs)
{
    return waitUntil ([&] { return countThreadsNamed (name) == 0; }, timeoutMs);
}
