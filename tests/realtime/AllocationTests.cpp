// Checks that processing a block never touches the heap. This program replaces the global
// allocation functions, so it is built on its own rather than with the unit tests.

#include "processor/OrvekAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessingHelpers.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// Gives the replacements below default symbol visibility, so they stay exported even when the
// build hides symbols by default.
#define VELVANE_EXPORTED __attribute__ ((visibility ("default")))

namespace
{
    // Only the thread that runs the block counts, so JUCE's timer thread cannot interfere.
    thread_local bool countingOnThisThread = false;
    // One shared total; atomic because the allocation functions may run on any thread, and relaxed
    // ordering is enough since it is read back on the thread that counted.
    std::atomic<int> heapCalls { 0 };

    // Counts only while the calling thread has its thread_local flag set; calls on other threads
    // change nothing.
    void noteHeapCall() noexcept
    {
        if (countingOnThisThread)
            heapCalls.fetch_add (1, std::memory_order_relaxed);
    }

    // A size of zero becomes 1 so that new still returns a distinct non-null pointer. Under glibc
    // std::malloc reaches the malloc replacement below, so one new can count twice; the tests
    // compare counts only with zero.
    void* allocate (std::size_t size) noexcept
    {
        noteHeapCall();
        return std::malloc (size == 0 ? 1 : size);
    }

    // Alignment is raised to at least sizeof (void*), which posix_memalign requires: an alignment
    // of 4 becomes 8 on a 64-bit system. Returns null when posix_memalign fails.
    void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteHeapCall();
        void* memory = nullptr;
        const auto bytes = size == 0 ? 1 : size;
        const auto align = juce::jmax ((std::size_t) alignment, sizeof (void*));
        return posix_memalign (&memory, align, bytes) == 0 ? memory : nullptr;
    }

    // Freeing null does no heap work, so it is not counted.
    void release (void* memory) noexcept
    {
        if (memory != nullptr)
            noteHeapCall();

        std::free (memory);
    }

    // Turns a null result into std::bad_alloc, since the throwing forms of new must never return
    // null.
    void* allocateOrThrow (std::size_t size)
    {
        if (auto* memory = allocate (size))
            return memory;

        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        if (auto* memory = allocateAligned (size, alignment))
            return memory;

        throw std::bad_alloc();
    }
}

// Every form of new goes through allocate or allocateAligned and so is counted; the nothrow forms
// return null instead of throwing.
VELVANE_EXPORTED void* operator new (std::size_t size)                                           { return allocateOrThrow (size); }
VELVANE_EXPORTED void* operator new[] (std::size_t size)                                         { return allocateOrThrow (size); }
VELVANE_EXPORTED void* operator new (std::size_t size, const std::nothrow_t&) noexcept           { return allocate (size); }
VELVANE_EXPORTED void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept         { return allocate (size); }
VELVANE_EXPORTED void* operator new (std::size_t size, std::align_val_t alignment)               { return allocateAlignedOrThrow (size, alignment); }
VELVANE_EXPORTED void* operator new[] (std::size_t size, std::align_val_t alignment)             { return allocateAlignedOrThrow (size, alignment); }
VELVANE_EXPORTED void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept   { return allocateAligned (size, alignment); }
VELVANE_EXPORTED void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }

// Every form of delete ignores size and alignment: memory from malloc and from posix_memalign is
// freed with free either way.
VELVANE_EXPORTED void operator delete (void* memory) noexcept                                     { release (memory); }
VELVANE_EXPORTED void operator delete[] (void* memory) noexcept                                   { release (memory); }
VELVANE_EXPORTED void operator delete (void* memory, std::size_t) noexcept                        { release (memory); }
VELVANE_EXPORTED void operator delete[] (void* memory, std::size_t) noexcept                      { release (memory); }
VELVANE_EXPORTED void operator delete (void* memory, const std::nothrow_t&) noexcept              { release (memory); }
VELVANE_EXPORTED void operator delete[] (void* memory, const std::nothrow_t&) noexcept            { release (memory); }
VELVANE_EXPORTED void operator delete (void* memory, std::align_val_t) noexcept                   { release (memory); }
VELVANE_EXPORTED void operator delete[] (void* memory, std::align_val_t) noexcept                 { release (memory); }
VELVANE_EXPORTED void operator delete (void* memory, std::size_t, std::align_val_t) noexcept      { release (memory); }
VELVANE_EXPORTED void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept    { release (memory); }
VELVANE_EXPORTED void operator delete (void* memory, std::align_val_t, const std::nothrow_t&) noexcept   { release (memory); }
VELVANE_EXPORTED void operator delete[] (void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release (memory); }

#if defined (__GLIBC__)
// JUCE's buffers (HeapBlock) go to malloc directly, not through operator new: count the C
// allocation functions too, forwarding to glibc's own implementations.
extern "C"
{
    // glibc's internal entry points, called directly so the forwards below do not call back into
    // themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    // Counted, then forwarded unchanged to glibc's implementation.
    VELVANE_EXPORTED void* malloc (std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_malloc (size);
    }

    VELVANE_EXPORTED void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_calloc (count, size);
    }

    VELVANE_EXPORTED void* realloc (void* memory, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_realloc (memory, size);
    }

    VELVANE_EXPORTED void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteHeapCall();
        // aligned_alloc is forwarded to glibc's memalign with the same alignment and size.
        return __libc_memalign (alignment, size);
    }

    // Reports failure as ENOMEM through the return value rather than through errno.
    VELVANE_EXPORTED int posix_memalign (void** memory, std::size_t alignment, std::size_t size) noexcept
    {
        noteHeapCall();
        *memory = __libc_memalign (alignment, size);
        return *memory != nullptr ? 0 : ENOMEM;
    }

    VELVANE_EXPORTED void free (void* memory) noexcept
    {
        // As in release, a null pointer is not counted.
        if (memory != nullptr)
            noteHeapCall();

        __libc_free (memory);
    }
}
#endif

namespace
{
    // The number of heap calls made by the given function on this thread.
    template <typename Function>
    int heapCallsDuring (Function&& function)
    {
        // Zeroed before counting starts, so only calls made inside function are counted, and only
        // those on this thread.
        heapCalls = 0;
        countingOnThisThread = true;
        function();
        countingOnThisThread = false;
        return heapCalls.load();
    }

    // Amplitude 0.8 at 0.03 rad per sample, one radian later on each further channel, starting
    // again at sample 0 in every block.
    void fillWithSine (juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.8f * std::sin (0.03f * (float) i + (float) channel));
    }

    // The size passed to prepareToPlay and the largest block any test below processes.
    constexpr int maximumBlockSize = 512;
}

// Three known heap users: allocating an AudioBuffer, make_unique going through operator new, and
// growing a buffer from 64 to 4096 samples, which cannot fit in its existing allocation.
TEST (RealtimeAllocation, CountingSeesHeapCalls)
{
    // Guards the test below against a counter that sees nothing.
    EXPECT_GT (heapCallsDuring ([] { juce::AudioBuffer<float> buffer (2, 1000); buffer.clear(); }), 0);
    EXPECT_GT (heapCallsDuring ([] { auto value = std::make_unique<int> (3); EXPECT_EQ (*value, 3); }), 0);
    EXPECT_GT (heapCallsDuring ([] { juce::AudioBuffer<float> buffer (2, 64); buffer.setSize (2, 4096, false, false, true); }), 0);
}

TEST (RealtimeAllocation, ProcessBlockNeverTouchesTheHeap)
{
    // Block sizes up to the maximum, in an order that changes the engine's block shape
    // at every step; every stage and voicing, mono and stereo, so that every switch of
    // stage (which clears the oversampler taken up) and of voicing (which clears its
    // filters) happens inside a counted block.
    const int blockSizes[] { maximumBlockSize, 1, 17, 256, 511, 64, maximumBlockSize, 3 };

    for (const auto numChannels : { 1, 2 })
    {
        for (const auto preparedStage : { 0, 4 })
        {
            SCOPED_TRACE (testing::Message() << numChannels << " channels, prepared at stage " << preparedStage);

            // A new processor for each channel count and prepared stage, prepared with drive 12
            // and mix 70 at that stage.
            OrvekAudioProcessor processor;
            ASSERT_TRUE (ProcessingHelpers::setChannels (processor, numChannels));
            ProcessingHelpers::setParameter (processor, oversampleParamId, (float) preparedStage);
            ProcessingHelpers::setParameter (processor, driveParamId, 12.0f);
            ProcessingHelpers::setParameter (processor, mixParamId, 70.0f);
            processor.prepareToPlay (48000.0, maximumBlockSize);

            // Allocated once, outside any counted call; each block below borrows its channel
            // pointers.
            juce::AudioBuffer<float> storage (numChannels, maximumBlockSize);
            juce::MidiBuffer midi;

            // The prepared stage comes first, then every stage from 0 to 4, so prepared stage 4 is
            // followed by a switch to 0 and prepared stage 0 by a repeat of 0.
            for (const auto stage : { preparedStage, 0, 1, 2, 3, 4 })
            {
                for (const auto colorIndex : { 0.0f, 1.0f, 2.0f, 3.0f })
                {
                    ProcessingHelpers::setParameter (processor, oversampleParamId, (float) stage);
                    ProcessingHelpers::setParameter (processor, colorParamId, colorIndex);

                    // For one processor this is 6 stages × 4 voicings × 8 sizes = 192 counted
                    // blocks, 768 over the four channel and prepared-stage combinations.
                    for (const auto blockSize : blockSizes)
                    {
                        // Wraps storage's pointers with blockSize samples; only processBlock
                        // itself is inside the counted call.
                        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), numChannels, blockSize);
                        fillWithSine (block);

                        EXPECT_EQ (heapCallsDuring ([&] { processor.processBlock (block, midi); }), 0)
                            << "stage " << stage << ", voicing " << colorIndex << ", block of " << blockSize;
                    }
                }
            }
        }
    }
}

TEST (RealtimeAllocation, BypassResetRecoveryAndTheCleanStartAfterThemNeverTouchTheHeap)
{
    // A host may bypass the plug-in or reset it between any two blocks; the states are then
    // cleared at the start of the next block, on the audio thread. A block with a NaN in it
    // is cleaned up at its end.
    for (const auto numChannels : { 1, 2 })
    {
        // One processor per channel count and stage, all at voicing 1.
        for (const auto stage : { 0, 1, 4 })
        {
            SCOPED_TRACE (testing::Message() << numChannels << " channels, stage " << stage);

            OrvekAudioProcessor processor;
            ASSERT_TRUE (ProcessingHelpers::setChannels (processor, numChannels));
            ProcessingHelpers::setParameter (processor, oversampleParamId, (float) stage);
            ProcessingHelpers::setParameter (processor, colorParamId, 1.0f);
            processor.prepareToPlay (48000.0, maximumBlockSize);

            juce::AudioBuffer<float> block (numChannels, maximumBlockSize);
            juce::MidiBuffer midi;

            // Three rounds, so every clear and recovery also runs again on a processor that has
            // already been through it.
            for (int round = 0; round < 3; ++round)
            {
                fillWithSine (block);
                EXPECT_EQ (heapCallsDuring ([&] { processor.processBlock (block, midi); }), 0);
                EXPECT_EQ (heapCallsDuring ([&] { processor.processBlockBypassed (block, midi); }), 0);
                EXPECT_EQ (heapCallsDuring ([&] { processor.processBlock (block, midi); }), 0);
                EXPECT_EQ (heapCallsDuring ([&] { processor.reset(); }), 0);
                EXPECT_EQ (heapCallsDuring ([&] { processor.processBlock (block, midi); }), 0);

                fillWithSine (block);
                // A NaN at sample 100 of channel 0; after processing that sample must no longer be
                // NaN, and no heap call may be made on the way.
                block.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
                EXPECT_EQ (heapCallsDuring ([&] { processor.processBlock (block, midi); }), 0);
                EXPECT_FALSE (std::isnan (block.getSample (0, 100)));
            }
        }
    }
}

// This program's own main; JUCE stays initialised until RUN_ALL_TESTS has returned.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
