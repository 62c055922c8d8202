// The built LV2 in a bare host that speaks as the hosts users have do, down to the sizes of the numbers it
// hands over.

#include "BareLv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
// The announced maximum, the length of every audio buffer and the frame count of every run all
// come from this one number, so a block never exceeds what the plug-in was told or what its ports
// can hold.
constexpr uint32_t blockLength = 512;

// The host's maximum block length: as an atom:Int of four bytes (most hosts), of eight (Audacity sends
// its 64-bit block size under that type) or as an atom:Long.
struct BlockLengthOption
{
    // Ends the name of the generated test, so it has to be unique among the cases and made only of
    // characters that GoogleTest accepts.
    const char* name;
    const char* type;
    // Bytes in the value, given apart from the type because one case pairs atom:Int with 8.
    uint32_t size;
};

// Carries nothing but the parameter: each case opens the library and builds its own instance.
class Lv2Host : public testing::TestWithParam<BlockLengthOption>
{
};

TEST_P(Lv2Host, InstantiatesAndProcessesWhateverSizeTheBlockLengthComesIn)
{
    const auto& option = GetParam();
    bare_lv2::Library library(VARNOCK_LV2_PATH, VARNOCK_LV2_URI);
    ASSERT_NE(library.descriptor, nullptr) << library.error;
    const auto* descriptor = library.descriptor;

    // Has to outlive the instance, because the plug-in gets a pointer to it through the map
    // feature. Host and plug-in draw their numbers from this one table, so a URI means the same
    // URID on both sides.
    bare_lv2::UridMap ids;
    LV2_URID_Map map{&ids, &bare_lv2::UridMap::map};
    const int32_t length32 = (int32_t)blockLength;
    const int64_t length64 = (int64_t)blockLength;
    // Chosen by size alone: the case of atom:Int with 8 bytes points at length64, so all the bytes
    // announced really exist. The cast gives both arms of the conditional a common pointer type.
    const void* value = option.size == sizeof(int32_t) ? static_cast<const void*>(&length32) : &length64;
    // The array has no count; the entry with key 0 and a null value ends it. Each option holds
    // only a pointer to its value, so length32 and length64 must stay alive as long as the options
    // are in use.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, ids(LV2_BUF_SIZE__maxBlockLength), option.size, ids(option.type), value},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    // The null pointer at the end is how the plug-in finds the end of the list.
    const LV2_Feature* features[] = {&mapFeature, &boundedFeature, &optionsFeature, nullptr};

    LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, VARNOCK_LV2_PATH, features);
    ASSERT_NE(instance, nullptr) << "refused the block length as " << option.name;

    // Ports as the bundle lists them: four audio ports, the atom input and output, the latency output, the
    // free-wheeling and enabled inputs.
    std::vector<float> inL(blockLength), inR(blockLength), outL(blockLength), outR(blockLength);
    std::vector<uint64_t> atomIn(64), atomOut(8192); // 64-bit words keep the atoms aligned
    auto* sequenceIn = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
    auto* sequenceOut = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
    // Latency starts at -1 so that the check for 0 at the end passes only if the plug-in really
    // wrote to the port.
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
    // The position in this array is the port index, so the order must match the bundle's.
    void* ports[] = {inL.data(),  inR.data(), outL.data(),   outR.data(), sequenceIn,
                     sequenceOut, &latency,   &freeWheeling, &enabled};
    for (uint32_t port = 0; port < 9; ++port)
        descriptor->connect_port(instance, port, ports[port]);
    descriptor->activate(instance);

    double outputEnergy = 0.0;
    bool finite = true;
    // Eight blocks of 512 make 4096 frames.
    for (int block = 0; block < 8; ++block)
    {
        // The phase runs on across blocks: block 0 ends at 0.05 * 511 = 25.55 radians and block 1
        // starts at 25.6, so the sine has no jump at the seams.
        for (uint32_t i = 0; i < blockLength; ++i)
            inL[i] = inR[i] = 0.3f * std::sin(0.05f * (float)(block * (int)blockLength + (int)i));
        // An input sequence without events: its size covers the sequence body alone.
        sequenceIn->atom = {sizeof(LV2_Atom_Sequence_Body), ids(LV2_ATOM__Sequence)};
        sequenceIn->body = {0, 0};
        // Before a run the output atom's size states the room behind its header, here 8192 * 8 - 8
        // = 65528 bytes. The plug-in writes its own header over this one, so it is set again for
        // every block; otherwise the last output's size would pass for the capacity.
        sequenceOut->atom = {(uint32_t)(atomOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom)),
                             ids(LV2_ATOM__Chunk)};
        descriptor->run(instance, blockLength);
        for (uint32_t i = 0; i < blockLength; ++i)
        {
            // The input sums to about 0.045 * 4096 * 2 = 369 over both channels, so the limit of
            // 1.0 below asks only for audible output and not for a particular gain.
            outputEnergy += (double)outL[i] * outL[i] + (double)outR[i] * outR[i];
            finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
        }
    }
    // Both calls run code in the library, so they come before the end of the scope, where its
    // destructor closes it.
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);

    EXPECT_TRUE(finite);
    EXPECT_GT(outputEnergy, 1.0) << "the plug-in passed no sound";
    EXPECT_EQ(latency, 0.0f);
}

// The plug-in as a host that shows generic controls meets it: instantiated, run, its state stored and
// restored into another instance, with parameter values going both ways through the atom ports.
class Instance
{
public:
    // The instance must stay at the address where it was built: map points at ids, and the plug-in
    // is given the addresses of the port buffers and values. If instantiation fails, handle stays
    // null and nothing is connected or activated, so callers check handle before using anything
    // else.
    explicit Instance(const LV2_Descriptor& d) : descriptor(d), map{&ids, &bare_lv2::UridMap::map}
    {
        const LV2_Feature mapFeature{LV2_URID__map, &map};
        const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
        const LV2_Feature* features[] = {&mapFeature, &boundedFeature, &optionsFeature, nullptr};
        // Filled in after optionsFeature took the array's address but before instantiate reads it.
        // The second element, set where the member is declared, ends the list.
        options[0] = {LV2_OPTIONS_INSTANCE, 0,        ids(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                      ids(LV2_ATOM__Int),   &maxBlock};
        handle = descriptor.instantiate(&descriptor, 48000.0, VARNOCK_LV2_PATH, features);
        if (handle == nullptr)
            return;
        // Both input ports read the same silent buffer, while each output has its own.
        void* ports[] = {in.data(),      in.data(), outL.data(),   outR.data(), atomIn.data(),
                         atomOut.data(), &latency,  &freeWheeling, &enabled};
        for (uint32_t port = 0; port < 9; ++port)
            descriptor.connect_port(handle, port, ports[port]);
        descriptor.activate(handle);
    }
    // Calls through the descriptor, so the Library it came from must be destroyed after this
    // object.
    ~Instance()
    {
        if (handle != nullptr)
        {
            descriptor.deactivate(handle);
            descriptor.cleanup(handle);
        }
    }

    // One block; `set` goes in as patch:Set messages. Returns the values the plug-in sent the host in it.
    std::map<std::string, float> run(const std::map<std::string, float>& set = {})
    {
        // The forge starts afresh at the beginning of atomIn for each block, so messages from an
        // earlier run are not sent again.
        lv2_atom_forge_init(&forge, &map);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn.data()),
                                  atomIn.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (const auto& [id, value] : set)
        {
            // Each event in a sequence begins with its time; all of these apply at frame 0 of the
            // block.
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object(&forge, &object, 0, ids(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, ids(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, ids(uriOf(id).c_str()));
            lv2_atom_forge_key(&forge, ids(LV2_PATCH__value));
            lv2_atom_forge_float(&forge, value);
            // Closes the object, so that the next event lands in the sequence and not inside this
            // one. The forge keeps a pointer to the open frame, which is local to this pass of the
            // loop.
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
        out->atom = {(uint32_t)(atomOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom)), ids(LV2_ATOM__Chunk)};
        descriptor.run(handle, blockLength);

        std::map<std::string, float> sent;
        LV2_ATOM_SEQUENCE_FOREACH(out, event)
        {
            if (event->body.type != ids(LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != ids(LV2_PATCH__Set))
                continue;
            // The lookup leaves a pointer untouched when its key is missing, so null here is what
            // marks an incomplete message. The trailing 0 ends its argument list.
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, ids(LV2_PATCH__property), &property, ids(LV2_PATCH__value), &value,
                                0);
            if (property == nullptr || value == nullptr || value->type != ids(LV2_ATOM__Float))
                continue;
            const auto urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
            // Turns the URID back into its URI, so the result is keyed by full URIs and callers
            // look values up through uriOf. A parameter sent twice in a block takes one entry
            // holding the later value, so the map's size counts parameters, not messages.
            for (const auto& [uri, id] : ids.ids)
                if (id == urid)
                    sent[uri] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
        }
        return sent;
    }

    // The plug-in's state as the host stores it (each key's URI: its type's URI and its bytes), and back.
    using State = std::map<std::string, std::pair<std::string, std::string>>;
    // The save callback is a plain C function pointer and cannot capture, so this instance and the
    // result travel through its handle. Keys and types are kept as URIs because each Instance
    // numbers its own: the same URID may stand for different URIs in two of them. The bytes are
    // copied.
    State store()
    {
        State stored;
        std::pair<Instance*, State*> context{this, &stored};
        stateInterface()->save(
            handle,
            [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
            {
                auto& [self, into] = *static_cast<std::pair<Instance*, State*>*>(h);
                into->emplace(self->uriOfUrid(key),
                              std::make_pair(self->uriOfUrid(type),
                                             std::string(static_cast<const char*>(value), size)));
                return LV2_STATE_SUCCESS;
            },
            &context, 0, nullptr);
        return stored;
    }

    // The plug-in asks for each key by URID; the callback looks up its URI in the state and maps
    // the stored type into this instance's numbering. A key that was not stored yields null. The
    // returned pointer leads into the caller's state, which must stay unchanged during the call.
    void restore(const State& state)
    {
        restoring = &state;
        stateInterface()->restore(
            handle,
            [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto& self = *static_cast<Instance*>(h);
                const auto it = self.restoring->find(self.uriOfUrid(key));
                if (it == self.restoring->end())
                    return nullptr;
                *size = it->second.second.size();
                *type = self.ids(it->second.first.c_str());
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return it->second.second.data();
            },
            this, 0, nullptr);
    }

    // A linear search, as the table is ordered by URI. A number that was never handed out gives an
    // empty string.
    std::string uriOfUrid(LV2_URID urid) const
    {
        for (const auto& [uri, id] : ids.ids)
            if (id == urid)
                return uri;
        return {};
    }

    // Builds a parameter's URI from its id, escaping only spaces: "AttacK power" ends in
    // ":AttacK_20power".
    static std::string uriOf(const std::string& id)
    {
        std::string escaped;
        for (const char c : id)
            escaped += c == ' ' ? std::string("_20") : std::string(1, c);
        return std::string(VARNOCK_LV2_URI) + ":" + escaped;
    }

    LV2_Handle handle = nullptr;
    bare_lv2::UridMap ids;

private:
    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*>(descriptor.extension_data(LV2_STATE__interface));
    }
    const LV2_Descriptor& descriptor;
    LV2_URID_Map map;
    LV2_Options_Option options[2] = {{}, {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    // A member rather than a local because options[0] holds its address.
    const int32_t maxBlock = (int32_t)blockLength;
    // The outputs are initialised as copies of in, so in has to be declared first.
    std::vector<float> in = std::vector<float>(blockLength, 0.0f), outL = in, outR = in;
    std::vector<uint64_t> atomIn = std::vector<uint64_t>(4096), atomOut = std::vector<uint64_t>(8192);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    LV2_Atom_Forge forge{};
    const State* restoring = nullptr;
};

const char* const parameterIds[] = {
    "knob1",       "knob2",       "knob3",        "knob4",       "knob5",       "knob6",
    "knob7",       "knob8",       "AttacK power", "poweR power", "phasE power", "TypeA power",
    "TypeB power", "TypeC power", "TypeD power",  "autoGain",    "os"};

// The framework's client tells the host a value only when it changes: a host showing generic controls
// would show its own guess for every parameter still at its default (the minimum, or 0), and after a
// session is reopened for every one the state did not change. Every value goes out once after
// instantiation and after every restore.
TEST(Lv2HostParameters, TheHostHearsEveryValueAfterInstantiationAndAfterARestore)
{
    bare_lv2::Library library(VARNOCK_LV2_PATH, VARNOCK_LV2_URI);
    ASSERT_NE(library.descriptor, nullptr) << library.error;

    Instance source(*library.descriptor);
    ASSERT_NE(source.handle, nullptr);
    const auto first = source.run();
    // The defaults, as the bundle describes them.
    const std::map<std::string, float> defaults = {
        {"knob1", -11.0f},     {"knob2", 0.0f},       {"knob3", 20.0f},
        {"knob4", 20000.0f},   {"knob5", 20.0f},      {"knob6", 20000.0f},
        {"knob7", 100.0f},     {"knob8", 0.0f},       {"AttacK power", 1.0f},
        {"poweR power", 1.0f}, {"phasE power", 0.0f}, {"TypeA power", 1.0f},
        {"TypeB power", 0.0f}, {"TypeC power", 0.0f}, {"TypeD power", 0.0f},
        {"autoGain", 1.0f},    {"os", 0.0f}};
    // Stops the test here on a wrong count, since the lookups below rely on the entries being
    // there.
    ASSERT_EQ(first.size(), 17u) << "values sent after instantiation";
    for (const auto& [id, value] : defaults)
    {
        ASSERT_EQ(first.count(Instance::uriOf(id)), 1u) << id;
        EXPECT_FLOAT_EQ(first.at(Instance::uriOf(id)), value) << id;
    }
    EXPECT_TRUE(source.run().empty()) << "sent once, not every block";

    // A state with values away from the defaults, stored and restored into a second instance that has
    // already told its host its own defaults.
    const std::map<std::string, float> changed = {{"knob1", 4.0f},        {"knob7", 55.0f},
                                                  {"AttacK power", 0.0f}, {"TypeA power", 0.0f},
                                                  {"TypeC power", 1.0f},  {"os", 2.0f}};
    // What these two blocks send back is dropped; they only bring the source to the values to be
    // stored.
    source.run(changed);
    source.run();
    const auto state = source.store();
    ASSERT_FALSE(state.empty());

    Instance restored(*library.descriptor);
    ASSERT_NE(restored.handle, nullptr);
    // Takes up the values sent after instantiation, so that those counted below can only come from
    // the restore.
    restored.run();
    restored.restore(state);
    const auto afterRestore = restored.run();
    ASSERT_EQ(afterRestore.size(), 17u) << "values sent after the restore";
    for (const auto* id : parameterIds)
    {
        // Six parameters expect their changed value, such as 4 for knob1, and the other eleven
        // their default. Those eleven matter most: the restore does not alter them, yet they must
        // be sent too.
        const float expected = changed.count(id) != 0 ? changed.at(id) : defaults.at(id);
        EXPECT_FLOAT_EQ(afterRestore.at(Instance::uriOf(id)), expected) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockLength, Lv2Host,
                         testing::Values(BlockLengthOption{"Int4", LV2_ATOM__Int, 4},
                                         BlockLengthOption{"Int8", LV2_ATOM__Int, 8},
                                         BlockLengthOption{"Long8", LV2_ATOM__Long, 8}),
                         [](const testing::TestParamInfo<BlockLengthOption>& info)
                         { return info.param.name; });
} // namespace
