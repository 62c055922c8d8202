#pragma once

#include "engine/ChannelDsp.h"
#include "engine/QMCompEngine.h"

#include <cstddef>

// The saturation over a whole block, for the processor's core loop: the character chosen once per block,
// the curve inlined into the loop, and the 256-bit build where the processor has one.
namespace varnock
{

// The saturation character, templated so the inner loop carries no per-sample decision.
template <SaturationType type, bool inlineMaths> void saturateBlock(float* x, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        x[i] = inlineMaths ? saturateInline<type>(x[i]) : saturate<type>(x[i]);
}

#if QMCOMP_WIDE_VECTORS
// The inline curves compiled for 256-bit registers, eight samples at a time, chosen at run time like the
// compressor's wide loops (and switched with them). No fused multiply-add: lane by lane the operations are
// those of the 128-bit loop, so the samples are the same to the bit. In the 128-bit build the selects and
// the division of the arctangent take most of the time at 8x.
template <SaturationType type>
__attribute__((target("avx2"))) void saturateBlockWide(float* x, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
        x[i] = saturateInline<type>(x[i]);
}
#endif

// Returns whether the 256-bit loop ran.
template <bool inlineMaths> bool saturateBlock(SaturationType type, float* x, size_t numSamples) noexcept
{
#if QMCOMP_WIDE_VECTORS
    if (inlineMaths && QMCompEngine::Compressor::Fet<float>::useWideVectors)
    {
        switch (type)
        {
        case SaturationType::mild:
            saturateBlockWide<SaturationType::mild>(x, numSamples);
            break;
        case SaturationType::medium:
            saturateBlockWide<SaturationType::medium>(x, numSamples);
            break;
        case SaturationType::heavy:
            saturateBlockWide<SaturationType::heavy>(x, numSamples);
            break;
        case SaturationType::clean:
            break;
        }
        return true;
    }
#endif
    switch (type)
    {
    case SaturationType::mild:
        saturateBlock<SaturationType::mild, inlineMaths>(x, numSamples);
        break;
    case SaturationType::medium:
        saturateBlock<SaturationType::medium, inlineMaths>(x, numSamples);
        break;
    case SaturationType::heavy:
        saturateBlock<SaturationType::heavy, inlineMaths>(x, numSamples);
        break;
    case SaturationType::clean:
        break;
    }
    return false;
}

} // namespace varnock
