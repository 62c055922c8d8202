#include "engine/MeterMaths.h"

#include <algorithm>
#include <cmath>

namespace varnock
{

float needleFromGainReduction(float gainReductionDb) noexcept
{
    // 10^((dB - 2.15) / 20), as an exponential: the same value and a fraction of pow's cost per block.
    const double v = std::exp(((double)gainReductionDb - 2.15) * 0.11512925464970228);
    const double v2 = v * v, v3 = v2 * v, v4 = v3 * v, v5 = v4 * v;
    const auto p =
        (float)(0.000265126 + 0.3941142 * v + 1.47376 * v2 - 2.784559 * v3 + 3.744436 * v4 - 1.828593 * v5);

    if (p < 0.0f)
        return 1.0f;

    return std::clamp((0.597f - std::min(1.0f, p)) / 0.597f, 0.0f, 1.0f);
}

} // namespace varnock
