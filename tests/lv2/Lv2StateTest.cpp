// The built LV2 plug-in, loaded the way an LV2 host loads it (dlopen, lv2_descriptor, the state
// interface), given saved states from a session: valid ones, and ones damaged on disk.
#include "lv2/atom/atom.h"
#include "lv2/atom/forge.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include <gtest/gtest.h>

#include "support/Lv2UridMap.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace
{
using lv2test::UridMap;

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The plug-in's state property, as JUCE names it beside the plug-in's URI.
constexpr const char* stateKeyEnd = "StateString";

class Lv2Plugin
{
public:
    Lv2Plugin()
    {
        library = ::dlopen(HELMDECK_TEST_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
    }
    // Never unloaded: JUCE's wrapper keeps singletons alive until the process ends.
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
};

Lv2Plugin& plugin()
{
    static Lv2Plugin loaded;
    return loaded;
}

// One instance, with the features JUCE's wrapper asks for.
class Instance
{
public:
    Instance()
    {
        maxBlock = 512;
        options[0] = {
            LV2_OPTIONS_INSTANCE,     0,        urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
            urids.map(LV2_ATOM__Int), &maxBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, &urids.feature};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        const LV2_Feature* features[] = {&mapFeature, &boundedFeature, &optionsFeature, nullptr};
        const auto* descriptor = plugin().descriptor;
        handle = descriptor->instantiate(descriptor, 48000.0, HELMDECK_TEST_LV2_BUNDLE, features);
        if (handle != nullptr)
            state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    }
    ~Instance()
    {
        if (handle != nullptr)
            plugin().descriptor->cleanup(handle);
    }

    // The state text the plug-in stores now.
    std::string save()
    {
        stored.clear();
        const auto status = state->save(
            handle,
            [](LV2_State_Handle self, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
            {
                auto* instance = static_cast<Instance*>(self);
                if (endsWith(instance->urids.unmap(key), stateKeyEnd))
                    instance->stored.assign(static_cast<const char*>(value),
                                            ::strnlen(static_cast<const char*>(value), size));
                return LV2_STATE_SUCCESS;
            },
            this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        EXPECT_EQ(status, LV2_STATE_SUCCESS);
        return stored;
    }

    // Restores the state property from exactly these bytes (a terminating NUL is added, as a
    // host that read the text from a session does).
    LV2_State_Status restore(const std::string& text)
    {
        offered = text;
        return state->restore(
            handle,
            [](LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type,
               uint32_t* flags) -> const void*
            {
                auto* instance = static_cast<Instance*>(self);
                if (!endsWith(instance->urids.unmap(key), stateKeyEnd))
                    return nullptr;
                *size = instance->offered.size() + 1;
                *type = instance->urids.map(LV2_ATOM__String);
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return instance->offered.c_str();
            },
            this, 0, nullptr);
    }

    // Runs one block with every port connected, the host sending a patch:Get first when asked,
    // and returns the parameter values the plug-in's patch:Set messages told, by parameter ID.
    std::map<std::string, float> run(bool askForValues = false)
    {
        constexpr uint32_t frames = 256;
        std::array<std::array<float, frames>, 4> audio{};
        alignas(8) std::array<uint8_t, 4096> input{}, output{};
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.feature);
        lv2_atom_forge_set_buffer(&forge, input.data(), input.size());
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        if (askForValues)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_PATCH__Get));
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(output.data());
        out->atom.type = urids.map(LV2_ATOM__Chunk);
        out->atom.size = static_cast<uint32_t>(output.size() - sizeof(LV2_Atom));

        const auto* descriptor = plugin().descriptor;
        for (uint32_t port = 0; port < 4; ++port)
            descriptor->connect_port(handle, port, audio[port].data());
        descriptor->connect_port(handle, 4, input.data());
        descriptor->connect_port(handle, 5, output.data());
        descriptor->connect_port(handle, 6, &latency);
        descriptor->connect_port(handle, 7, &freeWheeling);
        descriptor->connect_port(handle, 8, &enabled);
        descriptor->run(handle, frames);

        std::map<std::string, float> told;
        const auto patchSet = urids.map(LV2_PATCH__Set);
        LV2_ATOM_SEQUENCE_FOREACH(out, event)
        {
            if (event->body.type != urids.map(LV2_ATOM__Object))
                continue;
            const auto* message = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(message, urids.map(LV2_PATCH__property), &property,
                                urids.map(LV2_PATCH__value), &value, 0);
            if (message->body.otype != patchSet || property == nullptr || value == nullptr ||
                property->type != urids.map(LV2_ATOM__URID) || value->type != urids.map(LV2_ATOM__Float))
                continue;
            const auto& uri = urids.unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
            told[uri.substr(uri.rfind(':') + 1)] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
        }
        return told;
    }

    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;

private:
    UridMap urids;
    int32_t maxBlock = 0;
    std::array<LV2_Options_Option, 2> options{};
    LV2_Feature mapFeature{}, boundedFeature{}, optionsFeature{};
    std::string stored, offered;
};

// What the state tool prints for a state with the given settings.
std::string stateText(const std::string& arguments)
{
    std::string text;
    if (FILE* pipe = ::popen((HELMDECK_TEST_STATE_TEXT " " + arguments).c_str(), "r"))
    {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        ::pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A state with settings only a restore can give the plug-in.
std::string stateTextWithF()
{
    return stateText("scaleRoot=6");
}

class Lv2State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(plugin().library, nullptr) << ::dlerror();
        ASSERT_NE(plugin().descriptor, nullptr);
    }
};

TEST_F(Lv2State, AValidStateRoundTrips)
{
    const auto text = stateTextWithF();
    ASSERT_FALSE(text.empty());

    Instance fresh;
    ASSERT_NE(fresh.handle, nullptr);
    ASSERT_NE(fresh.state, nullptr);
    const auto defaults = fresh.save();
    ASSERT_FALSE(defaults.empty());

    Instance first;
    EXPECT_EQ(first.restore(text), LV2_STATE_SUCCESS);
    const auto saved = first.save();
    EXPECT_NE(saved, defaults) << "the restored state did not reach the plug-in";

    Instance second;
    EXPECT_EQ(second.restore(saved), LV2_STATE_SUCCESS);
    EXPECT_EQ(second.save(), saved);
}

// A session damaged on disk: the length before the dot is one the text cannot hold. The
// plug-in neither throws nor allocates for it, and keeps the state it had.
TEST_F(Lv2State, ADamagedLengthLeavesTheStateAsItWas)
{
    const auto valid = stateTextWithF();
    ASSERT_FALSE(valid.empty());
    const auto body = valid.substr(valid.find('.'));
    const std::vector<std::pair<const char*, std::string>> damaged{
        {"length -1", "-1" + body},
        {"length 2^64 - 1", "18446744073709551615" + body},
        {"length 2^32 - 1", "4294967295" + body},
        {"length 2^31 - 1 with a short text", "2147483647" + body},
        {"length one past the text", std::to_string((body.size() - 1) * 6 / 8 + 1) + body},
        {"no length", body},
        {"no dot", "123"},
        {"empty", ""},
    };

    Instance instance;
    ASSERT_NE(instance.handle, nullptr);
    ASSERT_EQ(instance.restore(valid), LV2_STATE_SUCCESS);
    const auto before = instance.save();
    for (const auto& [what, text] : damaged)
    {
        SCOPED_TRACE(what);
        LV2_State_Status status = LV2_STATE_SUCCESS;
        EXPECT_NO_THROW(status = instance.restore(text));
        EXPECT_NE(status, LV2_STATE_SUCCESS);
        EXPECT_EQ(instance.save(), before);
    }
    // A valid state is read after them as before.
    Instance fresh;
    const auto defaults = fresh.save();
    EXPECT_EQ(instance.restore(defaults), LV2_STATE_SUCCESS);
    EXPECT_EQ(instance.save(), defaults);
}
// A host that keeps no parameter values of its own (Ardour saves none for LV2 properties) learns
// the plug-in's from its patch:Set messages: they come with the first block of a new instance,
// with the first block after a restore, and whenever the host asks; otherwise none come.
TEST_F(Lv2State, ThePlugInTellsTheHostItsParameterValues)
{
    const std::map<std::string, float> defaults{{"scaleRoot", 0.0f}, {"scaleClass", 1.0f},
                                                {"nextChord", 0.0f}, {"rndAdjacent", 0.0f},
                                                {"rndPivot", 0.0f},  {"sketchpadNode", 0.0f}};
    auto restored = defaults;
    restored["scaleRoot"] = 9.0f;
    restored["scaleClass"] = 3.0f;
    const auto aHarmonicMinor = stateText("scaleRoot=9 scaleClass=3");
    ASSERT_FALSE(aHarmonicMinor.empty());

    Instance instance;
    ASSERT_NE(instance.handle, nullptr);
    EXPECT_EQ(instance.run(), defaults) << "a new instance";
    EXPECT_TRUE(instance.run().empty()) << "a block with nothing new";
    ASSERT_EQ(instance.restore(aHarmonicMinor), LV2_STATE_SUCCESS);
    EXPECT_EQ(instance.run(), restored) << "after a restore";
    EXPECT_TRUE(instance.run().empty());
    EXPECT_EQ(instance.run(true), restored) << "asked with patch:Get";
    EXPECT_TRUE(instance.run().empty());
}
} // namespace
