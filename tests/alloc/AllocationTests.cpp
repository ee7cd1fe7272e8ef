// Counts every heap allocation made on the test's own thread while counting is on, by replacing the
// global allocation functions; the audio road must make none.
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#if defined (__GLIBC__)
 // glibc lets a program replace malloc itself; the originals stay reachable under __libc_ names.
 #define CORVANTA_ALLOCATOR(name) name
 #define CORVANTA_ORIGINAL(name) __libc_##name
#else
 // MinGW's C library is a DLL, so the linker sends the program's own calls to __wrap_ functions
 // instead (--wrap, see tests/CMakeLists.txt); the originals stay reachable under __real_ names.
 #include <malloc.h>
 #include <windows.h>
 #define CORVANTA_ALLOCATOR(name) __wrap_##name
 #define CORVANTA_ORIGINAL(name) __real_##name
#endif

extern "C" void* CORVANTA_ORIGINAL (malloc) (size_t);
extern "C" void* CORVANTA_ORIGINAL (calloc) (size_t, size_t);
extern "C" void* CORVANTA_ORIGINAL (realloc) (void*, size_t);
#if defined (__GLIBC__)
extern "C" void* __libc_memalign (size_t, size_t);
#endif

namespace
{
#if defined (__GLIBC__)
thread_local bool counting = false;
inline bool countingOnThisThread() noexcept { return counting; }
inline void setCountingOnThisThread (bool on) noexcept { counting = on; }
#else
// MinGW keeps thread_local variables in blocks it allocates with malloc on first use, which would
// recurse into the hooks; the counting thread is known by its id instead (0 is never one).
std::atomic<DWORD> countingThread { 0 };
inline bool countingOnThisThread() noexcept { return countingThread.load (std::memory_order_relaxed) == GetCurrentThreadId(); }
inline void setCountingOnThisThread (bool on) noexcept { countingThread = on ? GetCurrentThreadId() : 0; }
#endif

long allocations = 0; // only the counting thread adds to it

inline void noteAllocation() noexcept
{
    if (countingOnThisThread())
        ++allocations;
}

struct CountAllocations
{
    CountAllocations() noexcept
    {
        allocations = 0;
        setCountingOnThisThread (true);
    }
    ~CountAllocations() noexcept { setCountingOnThisThread (false); }
    long count() const noexcept { return allocations; }
};

// Aligned blocks come from the C library's own aligned allocator, which the hooks below do not see.
inline void* allocateAligned (size_t size, std::align_val_t align) noexcept
{
    noteAllocation();
#if defined (__GLIBC__)
    return __libc_memalign ((size_t) align, size == 0 ? 1 : size);
#else
    return _aligned_malloc (size == 0 ? 1 : size, (size_t) align);
#endif
}

inline void releaseAligned (void* p) noexcept
{
#if defined (__GLIBC__)
    std::free (p);
#else
    _aligned_free (p);
#endif
}
} // namespace

extern "C" void* CORVANTA_ALLOCATOR (malloc) (size_t size)
{
    noteAllocation();
    return CORVANTA_ORIGINAL (malloc) (size);
}

extern "C" void* CORVANTA_ALLOCATOR (calloc) (size_t n, size_t size)
{
    noteAllocation();
    return CORVANTA_ORIGINAL (calloc) (n, size);
}

extern "C" void* CORVANTA_ALLOCATOR (realloc) (void* p, size_t size)
{
    noteAllocation();
    return CORVANTA_ORIGINAL (realloc) (p, size);
}

void* operator new (size_t size)
{
    // malloc above does the counting, so a new counts once. Size 0 becomes 1 because new must
    // return a non-null pointer while malloc (0) may return null.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }

void* operator new (size_t size, std::align_val_t align)
{
    if (void* p = allocateAligned (size, align))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size, std::align_val_t align) { return operator new (size, align); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { releaseAligned (p); }

using enginetest::setParam;

namespace
{
void fill (juce::AudioBuffer<float>& b, int numSamples, long& phase)
{
    // phase runs on across blocks, so the signal has no jump where the block size changes; adding
    // c makes the channels differ.
    for (int i = 0; i < numSamples; ++i, ++phase)
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.setSample (c, i, 0.4f * (float) std::sin (0.031 * (double) phase + c) + 0.2f * (float) std::sin (0.0041 * (double) phase));
}
} // namespace

// C++ and C allocations are seen, also those made inside JUCE's compiled code (a MemoryBlock's malloc).
TEST (Allocation, CountingSeesAnAllocation)
{
    CountAllocations counter;
    auto* p = new int (3);
    void* volatile m = std::malloc (16); // volatile: the compiler may drop an unused malloc and free
    auto* block = new juce::MemoryBlock (64);
    const long seen = counter.count();
    delete block;
    std::free (m);
    delete p;
    EXPECT_EQ (seen, 4);
}

// After preparation: every block size up to the prepared one, parameter and solo changes between blocks,
// the non-finite guard and the bypassed path, all without touching the heap.
TEST (Allocation, AudioRoadNeverAllocates)
{
    struct Row { const char* name; double rate; int maxBlock; int channels; };
    const Row rows[] = {
        { "44.1 kHz stereo, 256", 44100.0, 256, 2 },
        { "48 kHz mono, 64", 48000.0, 64, 1 },
        { "96 kHz stereo, 128", 96000.0, 128, 2 },
        { "48 kHz stereo, 16", 48000.0, 16, 2 },
        { "11.025 kHz stereo, 64 (passed through)", 11025.0, 64, 2 },
        { "8 kHz mono, 32 (passed through)", 8000.0, 32, 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        CorvantaProcessor p;
        p.prepareToPlay (row.rate, row.maxBlock);

        juce::AudioBuffer<float> storage (row.channels, row.maxBlock);
        juce::MidiBuffer midi;
        long phase = 0;
        long total = 0;

        for (int size = 1; size <= row.maxBlock; ++size)
        {
            // Changes come from the host's or the editor's thread, outside the audio callback.
            setParam (p, ParamIds::deharsh, (size % 3) * 0.5f);
            setParam (p, ParamIds::mix, (size % 4) * 0.33f);
            setParam (p, ParamIds::preHpf, 20.0f + (float) (size % 7) * 60.0f);
            setParam (p, ParamIds::postLpf, 20000.0f - (float) (size % 5) * 3000.0f);
            setParam (p, ParamIds::outputGain, (float) (size % 9) - 4.0f);
            setParam (p, ParamIds::attackMult, 0.25f + (float) (size % 4));
            setParam (p, slotParamId (size % 7, ParamIds::enabledSuffix), (size % 2) ? 1.0f : 0.0f);
            setParam (p, slotParamId ((size + 3) % 7, ParamIds::blendSuffix), (float) (size % 10) * 0.1f);
            setParam (p, slotParamId ((size + 1) % 7, ParamIds::trimSuffix), (float) (size % 13) - 6.0f);
            p.slotSolo[(size_t) (size % 7)] = (size % 5) == 0;

            fill (storage, size, phase);
            if (size % 11 == 0)
                storage.setSample (size % row.channels, size / 2, std::numeric_limits<float>::quiet_NaN());
            float* ptrs[2] = { storage.getWritePointer (0), row.channels > 1 ? storage.getWritePointer (1) : nullptr };
            juce::AudioBuffer<float> block (ptrs, row.channels, size);

            {
                CountAllocations counter;
                if (size % 6 == 5)
                    p.processBlockBypassed (block, midi);
                else
                    p.processBlock (block, midi);
                total += counter.count();
            }
        }

        EXPECT_EQ (total, 0);
    }
}
