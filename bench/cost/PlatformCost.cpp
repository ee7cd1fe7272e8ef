// The engine's cost on the platform it runs on, as CPU seconds per second of audio: 48 kHz stereo,
// 512-sample blocks, every slot on, DeHarsh at 0.5. It is built for Linux and for Windows alike (Debian
// has no MinGW build of Google Benchmark), so that scripts/bench-platforms can set the Windows build,
// run under Wine, beside the Linux build in one run. The result is the best of several runs of the
// thread's own CPU time, which other work on the machine disturbs least.
// Usage: corvanta_cost [audio seconds per run, default 20] [runs, default 5]
#include "../FullLoad.h"

#include <cstdio>
#include <cstdlib>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <time.h>
#endif

namespace
{
double threadCpuSeconds()
{
#if defined (_WIN32)
    FILETIME created, exited, kernel, user;
    GetThreadTimes (GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [] (const FILETIME& t) { return ((unsigned long long) t.dwHighDateTime << 32) | t.dwLowDateTime; };
    return (double) (ticks (kernel) + ticks (user)) * 1.0e-7; // 100 ns units
#else
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
#endif
}
} // namespace

int main (int argc, char** argv)
{
    const double audioSeconds = argc > 1 ? std::atof (argv[1]) : 20.0;
    const int runs = argc > 2 ? std::atoi (argv[2]) : 5;
    if (! (audioSeconds > 0.0) || runs < 1)
    {
        std::fprintf (stderr, "usage: corvanta_cost [audio seconds per run] [runs]\n");
        return 2;
    }

    const double rate = 48000.0;
    const int block = 512;
    const auto source = fullload::musicLike (rate);
    const auto blocks = (long) (audioSeconds * rate / block);

    double best = 1.0e30;
    float sink = 0.0f;
    for (int run = 0; run < runs; ++run)
    {
        CorvantaProcessor p;
        fullload::prepare (p, rate, block);
        fullload::Player player (source, block);
        const double start = threadCpuSeconds();
        for (long b = 0; b < blocks; ++b)
            sink += player.processNextBlock (p);
        best = juce::jmin (best, (threadCpuSeconds() - start) / ((double) blocks * block / rate));
    }

    // The sum keeps the compiler from dropping the work; it is the same on both platforms.
    std::printf ("cpu_s_per_audio_s %.5f (best of %d runs of %.0f s, output checksum %.9g)\n", best, runs,
                 audioSeconds, (double) sink);
    return 0;
}
