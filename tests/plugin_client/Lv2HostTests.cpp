// The built LV2 in a bare host that speaks as the hosts users have do, down to the sizes of the numbers it
// hands over.

#include "BareLv2Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr uint32_t blockLength = 512;

// The host's maximum block length: as an atom:Int of four bytes (most hosts), of eight (Audacity sends
// its 64-bit block size under that type) or as an atom:Long.
struct BlockLengthOption
{
    const char* name;
    const char* type;
    uint32_t size;
};

class Lv2Host : public testing::TestWithParam<BlockLengthOption>
{
};

TEST_P(Lv2Host, InstantiatesAndProcessesWhateverSizeTheBlockLengthComesIn)
{
    const auto& option = GetParam();
    bare_lv2::Library library(VARNOCK_LV2_PATH, VARNOCK_LV2_URI);
    ASSERT_NE(library.descriptor, nullptr) << library.error;
    const auto* descriptor = library.descriptor;

    bare_lv2::UridMap ids;
    LV2_URID_Map map{&ids, &bare_lv2::UridMap::map};
    const int32_t length32 = (int32_t)blockLength;
    const int64_t length64 = (int64_t)blockLength;
    const void* value = option.size == sizeof(int32_t) ? static_cast<const void*>(&length32) : &length64;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, ids(LV2_BUF_SIZE__maxBlockLength), option.size, ids(option.type), value},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* features[] = {&mapFeature, &boundedFeature, &optionsFeature, nullptr};

    LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, VARNOCK_LV2_PATH, features);
    ASSERT_NE(instance, nullptr) << "refused the block length as " << option.name;

    // Ports as the bundle lists them: four audio ports, the atom input and output, the latency output, the
    // free-wheeling and enabled inputs.
    std::vector<float> inL(blockLength), inR(blockLength), outL(blockLength), outR(blockLength);
    std::vector<uint64_t> atomIn(64), atomOut(8192); // 64-bit words keep the atoms aligned
    auto* sequenceIn = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
    auto* sequenceOut = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
    void* ports[] = {inL.data(), inR.data(), outL.data(), outR.data(), sequenceIn, sequenceOut,
                     &latency,   &freeWheeling, &enabled};
    for (uint32_t port = 0; port < 9; ++port)
        descriptor->connect_port(instance, port, ports[port]);
    descriptor->activate(instance);

    double outputEnergy = 0.0;
    bool finite = true;
    for (int block = 0; block < 8; ++block)
    {
        for (uint32_t i = 0; i < blockLength; ++i)
            inL[i] = inR[i] = 0.3f * std::sin(0.05f * (float)(block * (int)blockLength + (int)i));
        sequenceIn->atom = {sizeof(LV2_Atom_Sequence_Body), ids(LV2_ATOM__Sequence)};
        sequenceIn->body = {0, 0};
        sequenceOut->atom = {(uint32_t)(atomOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom)), ids(LV2_ATOM__Chunk)};
        descriptor->run(instance, blockLength);
        for (uint32_t i = 0; i < blockLength; ++i)
        {
            outputEnergy += (double)outL[i] * outL[i] + (double)outR[i] * outR[i];
            finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
        }
    }
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);

    EXPECT_TRUE(finite);
    EXPECT_GT(outputEnergy, 1.0) << "the plug-in passed no sound";
    EXPECT_EQ(latency, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(BlockLength, Lv2Host,
                         testing::Values(BlockLengthOption{"Int4", LV2_ATOM__Int, 4},
                                         BlockLengthOption{"Int8", LV2_ATOM__Int, 8},
                                         BlockLengthOption{"Long8", LV2_ATOM__Long, 8}),
                         [](const testing::TestParamInfo<BlockLengthOption>& info) { return info.param.name; });
} // namespace
