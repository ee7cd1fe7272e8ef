#include <gtest/gtest.h>

#include "engine/DeHarsh.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586476925286766559;

std::vector<float> sine (double freq, float amplitude, int n, double phase = 0.0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (twoPi * freq * i / rate + phase);
    return v;
}

// Mean of the band's power envelope, in dB, over the last quarter of a steady sine at the band centre.
// The envelope of a linear band scales with the square of the amplitude, so one measurement places the
// band at any level.
double bandLevelDb (DeHarshBand band, double centre, float amplitude, int n)
{
    double sum = 0.0;
    int count = 0;
    const auto x = sine (centre, amplitude, n);

    for (int i = 0; i < n; ++i)
    {
        float l, r;
        band.processSample (x[(size_t) i], x[(size_t) i], true, 1.0f, 0.0f, l, r);
        if (i >= 3 * n / 4)
        {
            sum += powerToDb (band.bandEnvelope);
            ++count;
        }
    }
    return sum / count;
}

struct BandCase
{
    const char* name;
    bool bandB;
    float amount;
    double thresholdDb; // as stated for this amount
    double ratio;
    double maxGrDb;
    double overDb;     // how far the band stands above reference + threshold
    double expectedGr; // settled reduction
    double tolerance;
};
} // namespace

// A steady band placed a known distance above the threshold settles at over * (1 - 1/ratio), capped at
// the band's maximum; below threshold minus half the knee it gets none.
TEST (DeHarsh, BandThresholdRatioAndCapFollowTheAmount)
{
    const BandCase cases[] = {
        { "A amount 1, 4 dB below the threshold", false, 1.0f, -9.0, 3.0, 6.0, -4.0, 0.0, 0.0 },
        { "A amount 1, at the knee's upper edge", false, 1.0f, -9.0, 3.0, 6.0, 3.0, 3.0 * (1.0 - 1.0 / 3.0), 0.15 },
        // Mid-knee the soft knee gives a quarter of its upper-edge value, where a hard knee gives none.
        { "A amount 1, at the threshold, mid-knee", false, 1.0f, -9.0, 3.0, 6.0, 0.0, 0.25 * 3.0 * (1.0 - 1.0 / 3.0), 0.1 },
        { "A amount 1, 6 dB over", false, 1.0f, -9.0, 3.0, 6.0, 6.0, 6.0 * (1.0 - 1.0 / 3.0), 0.15 },
        { "A amount 1, capped", false, 1.0f, -9.0, 3.0, 6.0, 20.0, 6.0, 0.01 },
        { "A amount 0.5, 6 dB over", false, 0.5f, -6.0, 2.25, 4.0, 6.0, 6.0 * (1.0 - 1.0 / 2.25), 0.15 },
        { "A amount 0.5, capped", false, 0.5f, -6.0, 2.25, 4.0, 20.0, 4.0, 0.01 },
        { "A amount 0.5, below threshold minus half knee", false, 0.5f, -6.0, 2.25, 4.0, -3.5, 0.0, 0.0 },
        { "B amount 1, 8 dB over", true, 1.0f, -8.0, 8.0, 12.0, 8.0, 8.0 * (1.0 - 1.0 / 8.0), 0.15 },
        { "B amount 1, capped", true, 1.0f, -8.0, 8.0, 12.0, 30.0, 12.0, 0.01 },
        { "B amount 0.5, 5 dB over", true, 0.5f, -5.0, 5.0, 7.5, 5.0, 5.0 * (1.0 - 1.0 / 5.0), 0.15 },
        { "B amount 0.5, capped", true, 0.5f, -5.0, 5.0, 7.5, 30.0, 7.5, 0.01 },
        { "B amount 0.5, below threshold minus half knee", true, 0.5f, -5.0, 5.0, 7.5, -2.5, 0.0, 0.0 },
        { "B amount 1, at the threshold, mid-knee", true, 1.0f, -8.0, 8.0, 12.0, 0.0, 0.25 * 2.0 * (1.0 - 1.0 / 8.0), 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DeHarshProcessor proc;
        proc.prepare (rate);
        DeHarshBand& band = c.bandB ? proc.bandB : proc.bandA;
        const double centre = c.bandB ? 7000.0 : 3000.0;
        const int n = (int) rate; // one second settles every envelope and reduction
        const float amplitude = 0.25f;

        const double bandDb = bandLevelDb (band, centre, amplitude, n);
        const double referenceDb = bandDb - c.thresholdDb - c.overDb;
        const float referencePower = (float) std::pow (10.0, referenceDb / 10.0);

        const auto x = sine (centre, amplitude, n);
        float maxSeen = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            float l, r;
            band.processSample (x[(size_t) i], x[(size_t) i], true, referencePower, c.amount, l, r);
            EXPECT_GE (band.grDb, 0.0f);
            if (i > n / 2)
                maxSeen = std::max (maxSeen, band.grDb);
        }

        if (c.expectedGr == 0.0)
        {
            EXPECT_EQ (band.grDb, 0.0f);
        }
        else
        {
            EXPECT_NEAR (band.grDb, c.expectedGr, c.tolerance);
        }

        EXPECT_LE (maxSeen, c.maxGrDb + 1.0e-3);
    }
}

// Amount 0 with nothing to release: the output is the input bit for bit and nothing is reported.
TEST (DeHarsh, OffAndSettledPassesBitExact)
{
    struct Row
    {
        const char* name;
        bool stereo;
        bool afterRelease; // was it reducing before the amount went to 0?
    };
    const Row rows[] = { { "stereo, fresh", true, false }, { "mono, fresh", false, false },
                         { "stereo, after releasing", true, true }, { "mono, after releasing", false, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        DeHarshProcessor proc;
        proc.prepare (rate);
        const int n = 4800;
        auto harsh = sine (7000.0, 0.8f, n);

        if (row.afterRelease)
        {
            // Push band B into reduction, then let it release to exactly 0.
            proc.amount = 1.0f;
            auto l = harsh, r = harsh;
            proc.processBlock (l.data(), row.stereo ? r.data() : nullptr, n);
            EXPECT_GT (proc.bandPeak[1], 1.0f);

            proc.amount = 0.0f;
            bool stillReleasing = true;
            int blocks = 0;
            while (stillReleasing && blocks < 100)
            {
                auto l2 = harsh, r2 = harsh;
                proc.processBlock (l2.data(), row.stereo ? r2.data() : nullptr, n);
                stillReleasing = proc.bandA.grDb != 0.0f || proc.bandB.grDb != 0.0f;
                if (blocks == 0)
                {
                    EXPECT_NE (std::memcmp (l2.data(), harsh.data(), sizeof (float) * (size_t) n), 0)
                        << "the release must still process the chunk";
                }
                ++blocks;
            }
            ASSERT_FALSE (stillReleasing);
        }

        auto l = harsh, r = sine (3000.0, 0.5f, n);
        const auto rIn = r;
        proc.processBlock (l.data(), row.stereo ? r.data() : nullptr, n);
        EXPECT_EQ (std::memcmp (l.data(), harsh.data(), sizeof (float) * (size_t) n), 0);
        EXPECT_EQ (std::memcmp (r.data(), rIn.data(), sizeof (float) * (size_t) n), 0);
        EXPECT_EQ (proc.bandPeak[0], 0.0f);
        EXPECT_EQ (proc.bandPeak[1], 0.0f);
    }
}

// A harsh 7 kHz tone over a weak midrange is pulled down; a midrange-heavy signal is left alone.
TEST (DeHarsh, ReducesOnlyABandThatStandsOut)
{
    const int n = (int) rate;
    DeHarshProcessor proc;
    proc.prepare (rate);
    proc.amount = 1.0f;

    auto mid = sine (700.0, 0.5f, n);
    auto harsh = sine (7000.0, 0.5f, n);
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.1f * mid[(size_t) i] + harsh[(size_t) i];

    proc.processBlock (l.data(), r.data(), n);
    EXPECT_GT (proc.bandB.grDb, 3.0f);
    EXPECT_LE (proc.bandB.grDb, 12.0f);

    // RMS of the last tenth: the 7 kHz part is lower than it went in.
    double inRms = 0.0, outRms = 0.0;
    for (int i = n - n / 10; i < n; ++i)
    {
        const double in = 0.1 * mid[(size_t) i] + harsh[(size_t) i];
        inRms += in * in;
        outRms += (double) l[(size_t) i] * l[(size_t) i];
    }
    EXPECT_LT (outRms, inRms * 0.8);

    DeHarshProcessor calm;
    calm.prepare (rate);
    calm.amount = 1.0f;
    // The onset of the tone may trip the fast band for a moment; once settled nothing is reduced.
    auto m = sine (700.0, 0.5f, 2 * n);
    calm.processBlock (m.data(), nullptr, n);
    calm.processBlock (m.data() + n, nullptr, n);
    EXPECT_EQ (calm.bandPeak[0], 0.0f);
    EXPECT_EQ (calm.bandPeak[1], 0.0f);
}

// Both channels feed the band and reference powers through the larger of the two squares, so a stereo
// chunk with identical channels is reduced exactly as the same chunk in mono.
TEST (DeHarsh, IdenticalChannelsActAsMono)
{
    struct Row
    {
        const char* name;
        float amount;
        double harshHz;
    };
    const Row rows[] = { { "band B, amount 1", 1.0f, 7000.0 }, { "band A, amount 0.5", 0.5f, 3000.0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const int n = 9600;
        const auto mid = sine (600.0, 0.3f, n);
        auto x = sine (row.harshHz, 0.6f, n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] += mid[(size_t) i];

        DeHarshProcessor mono, stereo;
        for (auto* d : { &mono, &stereo })
        {
            d->prepare (rate);
            d->amount = row.amount;
        }

        auto m = x, l = x, r = x;
        for (int start = 0; start < n; start += 480)
        {
            mono.processBlock (m.data() + start, nullptr, 480);
            stereo.processBlock (l.data() + start, r.data() + start, 480);
            ASSERT_EQ (mono.bandPeak[0], stereo.bandPeak[0]);
            ASSERT_EQ (mono.bandPeak[1], stereo.bandPeak[1]);
        }

        EXPECT_GT (std::max (mono.bandA.grDb, mono.bandB.grDb), 0.5f);
        EXPECT_EQ (std::memcmp (m.data(), l.data(), sizeof (float) * (size_t) n), 0);
        EXPECT_EQ (std::memcmp (l.data(), r.data(), sizeof (float) * (size_t) n), 0);
    }
}

TEST (DeHarsh, MonoLeavesTheRightFiltersAlone)
{
    DeHarshProcessor proc;
    proc.prepare (rate);
    proc.amount = 1.0f;
    auto l = sine (3000.0, 0.7f, 4800);
    proc.processBlock (l.data(), nullptr, 4800);

    const Biquad* right[] = { &proc.referenceHighPass[1], &proc.referenceLowPass[1], &proc.bandA.signalBandPass[1],
                              &proc.bandA.detectorBandPass[1], &proc.bandB.signalBandPass[1],
                              &proc.bandB.detectorBandPass[1] };
    for (const auto* f : right)
    {
        EXPECT_EQ (f->x1, 0.0f);
        EXPECT_EQ (f->y1, 0.0f);
    }
    EXPECT_NE (proc.bandA.signalBandPass[0].y1, 0.0f);
}

TEST (DeHarsh, ResetKeepsAmountAndPeaksPrepareClearsEverything)
{
    DeHarshProcessor proc;
    proc.prepare (rate);
    proc.amount = 1.0f;
    auto l = sine (7000.0, 0.9f, 4800), r = l;
    proc.processBlock (l.data(), r.data(), 4800);
    const float peakB = proc.bandPeak[1];
    ASSERT_GT (peakB, 0.0f);

    proc.reset();
    EXPECT_EQ (proc.amount, 1.0f);
    EXPECT_EQ (proc.bandPeak[1], peakB);
    EXPECT_EQ (proc.bandB.grDb, 0.0f);
    EXPECT_EQ (proc.bandB.bandEnvelope, 0.0f);
    EXPECT_EQ (proc.bandB.signalBandPass[0].y1, 0.0f);

    l = sine (7000.0, 0.9f, 4800);
    r = l;
    proc.processBlock (l.data(), r.data(), 4800);
    proc.prepare (96000.0);
    for (const auto* band : { &proc.bandA, &proc.bandB })
    {
        EXPECT_EQ (band->grDb, 0.0f);
        EXPECT_EQ (band->bandEnvelope, 0.0f);
        EXPECT_EQ (band->referenceEnvelope, 0.0f);
        EXPECT_EQ (band->detectorBandPass[0].y1, 0.0f);
    }
    EXPECT_EQ (proc.referenceLowPass[0].y1, 0.0f);
}
