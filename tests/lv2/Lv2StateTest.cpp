// The built LV2 plug-in, loaded the way an LV2 host loads it (dlopen, lv2_descriptor, the state
// interface), given saved states from a session: valid ones, and ones damaged on disk; and run
// block by block with its "enabled" port, the host's bypass.
#include "lv2/atom/atom.h"
#include "lv2/atom/forge.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/midi/midi.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include <gtest/gtest.h>

#include "music/ScaleLists.h"
#include "support/Lv2UridMap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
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
    explicit Instance(int maxBlockLength = 512)
    {
        maxBlock = maxBlockLength;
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

    // Connects every port and activates the instance (the plug-in prepares to play).
    void activate()
    {
        const auto& descriptor = *plugin().descriptor;
        for (uint32_t channel = 0; channel < 4; ++channel)
            descriptor.connect_port(handle, channel, audio[channel].data());
        descriptor.connect_port(handle, 4, input.data());
        descriptor.connect_port(handle, 5, output.data());
        descriptor.connect_port(handle, 6, &latency);
        descriptor.connect_port(handle, 7, &freeWheeling);
        descriptor.connect_port(handle, 8, &enabled);
        descriptor.activate(handle);
    }

    // One block of 256 samples, "enabled" as given, with these MIDI messages and then these
    // parameter values (patch:Set, by parameter ID, as toldValues() named them) coming in at
    // sample 0; the MIDI the plug-in sends out, as hex bytes "@sample: 90 3c 40".
    std::vector<std::string> run(bool isEnabled, const std::vector<std::vector<uint8_t>>& midiIn = {},
                                 const std::map<std::string, float>& parameters = {})
    {
        enabled = isEnabled ? 1.0f : 0.0f;
        const auto midiEvent = urids.map(LV2_MIDI__MidiEvent);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(input.data());
        sequence->atom.type = urids.map(LV2_ATOM__Sequence);
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body = {0, 0};
        // Events follow the body, each padded to 8 bytes.
        const auto padded = [](size_t size) { return static_cast<uint32_t>((size + 7) & ~size_t{7}); };
        auto* body = reinterpret_cast<char*>(&sequence->body);
        for (const auto& bytes : midiIn)
        {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(body + sequence->atom.size);
            event->time.frames = 0;
            event->body = {static_cast<uint32_t>(bytes.size()), midiEvent};
            std::memcpy(event + 1, bytes.data(), bytes.size());
            sequence->atom.size += padded(sizeof(LV2_Atom_Event) + bytes.size());
        }
        for (const auto& [id, value] : parameters)
        {
            alignas(8) std::array<uint8_t, 256> message{};
            LV2_Atom_Forge forge;
            lv2_atom_forge_init(&forge, &urids.feature);
            lv2_atom_forge_set_buffer(&forge, message.data(), message.size());
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, urids.map(parameterUris.at(id).c_str()));
            lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
            lv2_atom_forge_float(&forge, value);
            lv2_atom_forge_pop(&forge, &object);
            const auto* atom = reinterpret_cast<const LV2_Atom*>(message.data());
            auto* event = reinterpret_cast<LV2_Atom_Event*>(body + sequence->atom.size);
            event->time.frames = 0;
            std::memcpy(&event->body, atom, sizeof(LV2_Atom) + atom->size);
            sequence->atom.size += padded(sizeof(LV2_Atom_Event) + atom->size);
        }
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(output.data());
        out->atom.type = 0;
        out->atom.size = static_cast<uint32_t>(output.size() * sizeof(uint64_t));

        plugin().descriptor->run(handle, 256);

        std::vector<std::string> sent;
        const auto* outBody = reinterpret_cast<const char*>(&out->body);
        for (uint32_t at = sizeof(LV2_Atom_Sequence_Body); at < out->atom.size;)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*>(outBody + at);
            at += padded(sizeof(LV2_Atom_Event) + event->body.size);
            if (event->body.type != midiEvent)
                continue;
            std::string text = "@" + std::to_string(event->time.frames) + ":";
            const auto* bytes = reinterpret_cast<const uint8_t*>(event + 1);
            for (uint32_t i = 0; i < event->body.size; ++i)
            {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
                text += hex;
            }
            sent.push_back(text);
        }
        return sent;
    }

    // Runs one block with every port connected, the host sending a patch:Get first when asked,
    // and returns the parameter values the plug-in's patch:Set messages told, by parameter ID.
    std::map<std::string, float> toldValues(bool askForValues = false)
    {
        constexpr uint32_t frames = 256;
        std::array<std::array<float, frames>, 4> blockAudio{};
        alignas(8) std::array<uint8_t, 4096> blockInput{}, blockOutput{};
        float blockLatency = 0.0f, blockFreeWheeling = 0.0f, blockEnabled = 1.0f;

        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.feature);
        lv2_atom_forge_set_buffer(&forge, blockInput.data(), blockInput.size());
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        if (askForValues)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_PATCH__Get));
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(blockOutput.data());
        out->atom.type = urids.map(LV2_ATOM__Chunk);
        out->atom.size = static_cast<uint32_t>(blockOutput.size() - sizeof(LV2_Atom));

        const auto* descriptor = plugin().descriptor;
        for (uint32_t port = 0; port < 4; ++port)
            descriptor->connect_port(handle, port, blockAudio[port].data());
        descriptor->connect_port(handle, 4, blockInput.data());
        descriptor->connect_port(handle, 5, blockOutput.data());
        descriptor->connect_port(handle, 6, &blockLatency);
        descriptor->connect_port(handle, 7, &blockFreeWheeling);
        descriptor->connect_port(handle, 8, &blockEnabled);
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
            const auto id = uri.substr(uri.rfind(':') + 1);
            told[id] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
            parameterUris[id] = uri;
        }
        return told;
    }

    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    UridMap urids;
    // Each parameter's URI by ID, as the plug-in's patch:Set messages named it.
    std::map<std::string, std::string> parameterUris;

private:
    int32_t maxBlock = 0;
    std::array<LV2_Options_Option, 2> options{};
    LV2_Feature mapFeature{}, boundedFeature{}, optionsFeature{};
    std::string stored, offered;
    std::array<std::array<float, 512>, 4> audio{};
    std::vector<uint64_t> input = std::vector<uint64_t>(8192), output = std::vector<uint64_t>(8192);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

// What the state tool prints for these arguments.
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

// The host bypasses the plug-in through its "enabled" port. A project left at C whose host
// parameters say D: the first block plays D's root on the DAW track, channel 4. The first
// bypassed block ends it and passes the host's note through; the bypass holds the scale
// announcement back and sounds nothing; the block after it sends the announcement and no note.
TEST_F(Lv2State, TheEnabledPortBypassesTheTracksNotes)
{
    const auto text =
        stateText(R"('outputs=[{"type":1,"outputPortId":"helmdeck:daw-track","channel":3,"octave":60}]')"
                  " scaleRoot=2 engineScaleRoot=0");
    ASSERT_FALSE(text.empty());
    Instance instance;
    ASSERT_NE(instance.handle, nullptr);
    ASSERT_EQ(instance.restore(text), LV2_STATE_SUCCESS);
    instance.activate();

    EXPECT_EQ(instance.run(true), (std::vector<std::string>{"@0: 93 3e 7f"}));
    EXPECT_EQ(instance.run(false, {{0x90, 0x3c, 0x40}}),
              (std::vector<std::string>{"@0: 90 3c 40", "@0: 83 3e 00"}));
    EXPECT_TRUE(instance.run(false).empty());
    EXPECT_EQ(instance.run(true), (std::vector<std::string>{"@0: 90 02 7f", "@0: 91 00 7f"}));
    EXPECT_TRUE(instance.run(true).empty());
    plugin().descriptor->deactivate(instance.handle);
}

// The instance's ports connected as a host connects them (JUCE's port order: two audio inputs,
// two audio outputs, the atom input and output, latency, free-wheeling, enabled), the output
// port given the least room the plug-in asks for (rsz:minimumSize in its dsp.ttl).
class Running
{
public:
    static constexpr int blockSize = 2048;
    static constexpr uint32_t outputCapacity = 8624;

    explicit Running(Instance& lv2) : instance(lv2)
    {
        for (auto& channel : audio)
            channel.assign(blockSize, 0.0f);
        input.assign(1 << 16, 0);
        output.assign(outputCapacity + sizeof(LV2_Atom), 0);
        const auto* d = plugin().descriptor;
        for (uint32_t port = 0; port < 4; ++port)
            d->connect_port(instance.handle, port, audio[port].data());
        d->connect_port(instance.handle, 4, input.data());
        d->connect_port(instance.handle, 5, output.data());
        d->connect_port(instance.handle, 6, &latency);
        d->connect_port(instance.handle, 7, &freeWheeling);
        d->connect_port(instance.handle, 8, &enabled);
        if (d->activate != nullptr)
            d->activate(instance.handle);
    }
    ~Running()
    {
        if (plugin().descriptor->deactivate != nullptr)
            plugin().descriptor->deactivate(instance.handle);
    }

    // One block with these MIDI events (sample, bytes); returns what came out, as
    // "sample: hex bytes", in order.
    std::vector<std::string> block(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& events)
    {
        auto& urids = instance.urids;
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(input.data());
        sequence->atom.type = urids.map(LV2_ATOM__Sequence);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        uint32_t size = sizeof(LV2_Atom_Sequence_Body);
        for (const auto& [sample, bytes] : events)
        {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(input.data() + sizeof(LV2_Atom) + size);
            event->time.frames = sample;
            event->body.size = static_cast<uint32_t>(bytes.size());
            event->body.type = urids.map(LV2_MIDI__MidiEvent);
            std::memcpy(event + 1, bytes.data(), bytes.size());
            size += padded(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + bytes.size()));
        }
        sequence->atom.size = size;
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(output.data());
        out->atom.size = outputCapacity;
        out->atom.type = urids.map(LV2_ATOM__Chunk);

        plugin().descriptor->run(instance.handle, blockSize);

        std::vector<std::string> played;
        for (uint32_t at = sizeof(LV2_Atom_Sequence_Body); at < out->atom.size;)
        {
            const auto* event =
                reinterpret_cast<const LV2_Atom_Event*>(output.data() + sizeof(LV2_Atom) + at);
            at += padded(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + event->body.size));
            if (event->body.type != urids.map(LV2_MIDI__MidiEvent))
                continue;
            std::string text = std::to_string(event->time.frames) + ":";
            const auto* data = reinterpret_cast<const uint8_t*>(event + 1);
            for (uint32_t i = 0; i < event->body.size; ++i)
            {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02x", data[i]);
                text += hex;
            }
            played.push_back(text);
        }
        return played;
    }

private:
    static uint32_t padded(uint32_t size) { return (size + 7u) & ~7u; }

    Instance& instance;
    std::array<std::vector<float>, 4> audio;
    std::vector<uint8_t> input, output;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

// Dense MIDI from the host never starves the DAW track: at 0 to 1000 three-byte events in every
// block, our events come out in the same blocks and order as with no input, though the output
// port carries only some 340 events. What the port cannot carry of the host's input is left out
// from the end, as JUCE's wrapper would leave it out.
TEST_F(Lv2State, DenseHostMidiLeavesTheDawTracksEventsAsTheyAre)
{
    const auto text =
        stateText(R"('outputs=[{"type":4,"outputPortId":"helmdeck:daw-track","channel":2,"octave":48}]' )"
                  R"('nextChordSettings={"keyboardTriggers":true}')");
    ASSERT_FALSE(text.empty());
    const auto run = [&](int perBlock, size_t& hostEventsOut)
    {
        Instance instance(Running::blockSize);
        EXPECT_EQ(instance.restore(text), LV2_STATE_SUCCESS);
        Running running(instance);
        std::vector<std::string> ours;
        hostEventsOut = 0;
        // A trigger key (D3) in block 2 strikes Dm; its release in block 4 ends it.
        for (int block = 1; block <= 5; ++block)
        {
            std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events;
            for (int i = 0; i < perBlock; ++i)
                events.push_back(
                    {static_cast<uint32_t>(i * Running::blockSize / perBlock), {0xaf, 0x64, 0x01}});
            const auto insert = [&events](uint32_t sample, std::vector<uint8_t> bytes)
            {
                const auto at = std::find_if(events.begin(), events.end(),
                                             [sample](const auto& e) { return e.first > sample; });
                events.insert(at, {sample, std::move(bytes)});
            };
            if (block == 2)
                insert(100, {0x90, 0x32, 0x64});
            if (block == 4)
                insert(1000, {0x80, 0x32, 0x00});
            for (const auto& event : running.block(events))
            {
                if (event.find(": af 64 01") != std::string::npos)
                    ++hostEventsOut;
                else
                    ours.push_back(std::to_string(block) + "@" + event);
            }
        }
        return ours;
    };
    size_t hostEvents = 0;
    const auto expected = run(0, hostEvents);
    ASSERT_EQ(expected.size(), 6u) << "Dm on and off"; // three notes each
    for (const int perBlock : {100, 227, 500, 1000})
    {
        const auto played = run(perBlock, hostEvents);
        EXPECT_EQ(played, expected) << perBlock << " events a block";
        // All of the host's when the port can carry them beside ours; else what it can carry, less
        // at most our share, never more.
        const size_t portEvents = (8192 - 48) / 24;
        if (perBlock <= 227)
            EXPECT_EQ(hostEvents, static_cast<size_t>(perBlock) * 5) << perBlock;
        else
        {
            EXPECT_LE(hostEvents, portEvents * 5) << perBlock;
            EXPECT_GE(hostEvents, (portEvents - 128) * 5) << perBlock;
        }
    }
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
    EXPECT_EQ(instance.toldValues(), defaults) << "a new instance";
    EXPECT_TRUE(instance.toldValues().empty()) << "a block with nothing new";
    ASSERT_EQ(instance.restore(aHarmonicMinor), LV2_STATE_SUCCESS);
    EXPECT_EQ(instance.toldValues(), restored) << "after a restore";
    EXPECT_TRUE(instance.toldValues().empty());
    EXPECT_EQ(instance.toldValues(true), restored) << "asked with patch:Get";
    EXPECT_TRUE(instance.toldValues().empty());
}

// With no editor, the plug-in works out its scale's own chords as it is made and as a state is
// restored (on the host's thread, before any block): Next Chord, set by the host with patch:Set,
// plays the scale's first chords in the page's default (smooth) voicing on the chord output
// (channel 3), from the first block on.
TEST_F(Lv2State, NextChordPlaysTheScalesOwnChordsWithNoEditor)
{
    struct Case
    {
        const char* name;
        const char* scale; // state-text arguments
        int root, family;
    };
    const Case cases[] = {
        {"a new instance's C major", "", 0, 1},
        {"a restored D harmonic minor", " scaleRoot=2 scaleClass=3", 2, 3},
    };
    for (const auto& c : cases)
    {
        const auto text = stateText(
            std::string(
                R"('outputs=[{"type":"current_chord_original_voicing","outputPortId":"helmdeck:daw-track","channel":2,"octave":0}]')") +
            c.scale);
        ASSERT_FALSE(text.empty()) << c.name;
        Instance instance;
        ASSERT_NE(instance.handle, nullptr);
        ASSERT_EQ(instance.restore(text), LV2_STATE_SUCCESS);
        ASSERT_EQ(instance.toldValues().count("nextChord"), 1u) << "the host learns the parameter's URI";
        instance.activate();

        // The notes channel 3 sounds after each press (On in one block, Off in the next).
        std::set<int> sounding;
        std::vector<std::vector<int>> chords;
        for (int press = 0; press < 4; ++press)
        {
            for (const float value : {1.0f, 0.0f})
                for (const auto& event : instance.run(true, {}, {{"nextChord", value}}))
                {
                    unsigned status = 0, note = 0, velocity = 0;
                    if (std::sscanf(event.c_str(), "@%*d: %x %x %x", &status, &note, &velocity) != 3 ||
                        (status & 0x0f) != 2)
                        continue;
                    if ((status & 0xf0) == 0x90 && velocity > 0)
                        sounding.insert(static_cast<int>(note));
                    else if ((status & 0xf0) == 0x80 || (status & 0xf0) == 0x90)
                        sounding.erase(static_cast<int>(note));
                }
            chords.emplace_back(sounding.begin(), sounding.end());
        }
        plugin().descriptor->deactivate(instance.handle);

        music::ScaleLists expected;
        music::computeScaleLists(music::scaleIndexOf(c.root, c.family), music::VoicingMode::smooth, nullptr,
                                 expected);
        ASSERT_GE(expected.chords.count, 4) << c.name;
        for (size_t k = 0; k < chords.size(); ++k)
        {
            std::vector<int> voicing(expected.voicings[k].begin(), expected.voicings[k].end());
            std::sort(voicing.begin(), voicing.end());
            EXPECT_FALSE(voicing.empty());
            EXPECT_EQ(chords[k], voicing) << c.name << ", chord " << k;
        }
    }
}
} // namespace
