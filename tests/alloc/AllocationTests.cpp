// Counts every heap allocation made on the test's own thread while counting is on, by replacing the
// global allocation functions; the audio road must make none.
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#if defined (__GLIBC__)
 // glibc lets a program replace malloc itself, so C allocations are counted as well.
 #define CORVANTA_COUNTS_MALLOC 1
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
#else
 // Elsewhere (MinGW's C runtime is a DLL) only the C++ allocation functions can be replaced.
 #define CORVANTA_COUNTS_MALLOC 0
 #include <malloc.h>
#endif

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

struct CountAllocations
{
    CountAllocations() noexcept
    {
        allocations = 0;
        counting = true;
    }
    ~CountAllocations() noexcept { counting = false; }
    long count() const noexcept { return allocations; }
};

// What operator new uses; counted here unless malloc counts it.
inline void* allocate (size_t size) noexcept
{
    if (! CORVANTA_COUNTS_MALLOC)
        noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

inline void* allocateAligned (size_t size, std::align_val_t align) noexcept
{
    noteAllocation();
#if CORVANTA_COUNTS_MALLOC
    return __libc_memalign ((size_t) align, size == 0 ? 1 : size);
#else
    return _aligned_malloc (size == 0 ? 1 : size, (size_t) align);
#endif
}

inline void releaseAligned (void* p) noexcept
{
#if CORVANTA_COUNTS_MALLOC
    std::free (p);
#else
    _aligned_free (p);
#endif
}
} // namespace

#if CORVANTA_COUNTS_MALLOC
extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}
#endif

void* operator new (size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocate (size); }

void* operator new (size_t size, std::align_val_t align)
{
    if (void* p = allocateAligned (size, align))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size, std::align_val_t align) { return operator new (size, align); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { releaseAligned (p); }

using enginetest::setParam;

namespace
{
void fill (juce::AudioBuffer<float>& b, int numSamples, long& phase)
{
    for (int i = 0; i < numSamples; ++i, ++phase)
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.setSample (c, i, 0.4f * (float) std::sin (0.031 * (double) phase + c) + 0.2f * (float) std::sin (0.0041 * (double) phase));
}
} // namespace

TEST (Allocation, CountingSeesAnAllocation)
{
    CountAllocations counter;
    auto* p = new int (3);
    void* m = std::malloc (16);
    const long seen = counter.count();
    std::free (m);
    delete p;
    EXPECT_EQ (seen, CORVANTA_COUNTS_MALLOC ? 2 : 1);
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
