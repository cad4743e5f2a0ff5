#include "webview/PagePayloads.h"

#include "diagnostics/BridgeLog.h"
#include "json/JsonBounds.h"
#include "webview/StrictJsonCheck.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace pagepayloads
{
namespace
{
// The page writes its payloads with JSON.stringify: one JSON value. Text after it (a second
// value) is malformed, and so is a text out of bounds (nested deep enough to overflow the
// message thread's stack, or objects whose members cost the square). A lone surrogate escape is
// JSON, as JSON.stringify writes it: the name keeps it, the shared block replaces it.
juce::var parse(const juce::String& json)
{
    return helmdeck::json::parseOneValueWithinBounds(json);
}

// A JSON number as an integer in lowest..highest: numbers beyond int are out of range, not
// wrapped into it; other values convert as juce::var does (a text gives its leading number).
std::optional<int> integerIn(const juce::var& value, int lowest, int highest)
{
    if (value.isInt64())
    {
        const auto number = static_cast<juce::int64>(value);
        if (number < lowest || number > highest)
            return std::nullopt;
        return static_cast<int>(number);
    }
    if (value.isDouble())
    {
        // Cut toward zero, as juce::var converts a double, but only once it is known to fit.
        const double number = std::trunc(static_cast<double>(value));
        if (!(number >= lowest && number <= highest))
            return std::nullopt;
        return static_cast<int>(number);
    }
    const int number = static_cast<int>(value);
    if (number < lowest || number > highest)
        return std::nullopt;
    return number;
}

void logCut(const char* what, int asked, int kept)
{
    diagLog("Page message cut: %d %s asked for, the first %d kept", asked, what, kept);
}

// JUCE counts arrays as objects too.
bool isObject(const juce::var& value)
{
    return value.getDynamicObject() != nullptr && !value.isArray();
}

juce::uint16 pitchClassMask(const juce::var& values)
{
    juce::uint16 mask = 0;
    if (const auto* pitchClasses = values.getArray())
        for (const auto& pitchClass : *pitchClasses)
            if (const auto value = integerIn(pitchClass, 0, 11))
                mask = static_cast<juce::uint16>(mask | (1u << *value));
    return mask;
}

// A JSON number that is an integer, as a page's JSON.stringify writes one.
bool integerValue(const juce::var& value, juce::int64& result)
{
    if (value.isInt() || value.isInt64())
    {
        result = static_cast<juce::int64>(value);
        return true;
    }
    if (value.isDouble())
    {
        const double d = static_cast<double>(value);
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
        {
            result = static_cast<juce::int64>(d);
            return true;
        }
    }
    return false;
}
} // namespace

ChordPayload parseChord(const juce::String& json)
{
    const auto parsed = parse(json);
    ChordPayload payload;
    if (!isObject(parsed))
        return payload;

    payload.kind = ChordPayload::Kind::unusable;
    const auto root = integerIn(parsed.getProperty("root", -1), 0, 11);
    const auto& pitchClasses = parsed["pitchClasses"];
    if (!root || !pitchClasses.isArray())
        return payload;

    payload.kind = ChordPayload::Kind::chord;
    auto& chord = payload.chord;
    chord.root = *root;
    chord.pitchClasses = pitchClassMask(pitchClasses);
    chord.name = parsed["name"].toString();
    // Only a JSON true strikes: older pages send no such field.
    const auto& strike = parsed["strike"];
    chord.strike = strike.isBool() && static_cast<bool>(strike);
    if (isObject(parsed["rhythm"]))
        chord.rhythm = parsed["rhythm"];
    if (const auto& beats = parsed["beats"]; (beats.isInt() || beats.isInt64() || beats.isDouble()) &&
                                             static_cast<double>(beats) > 0.0 &&
                                             static_cast<double>(beats) <= 1024.0)
        chord.beats = static_cast<double>(beats);
    if (const auto* notes = parsed["original_voicing"].getArray())
    {
        for (const auto& note : *notes)
            if (const auto value = integerIn(note, 0, 127); value && chord.voicing.size() < maxVoicingNotes)
                chord.voicing.add(*value);
        if (chord.voicing.size() == maxVoicingNotes && notes->size() > maxVoicingNotes)
            logCut("voicing notes", notes->size(), maxVoicingNotes);
    }
    return payload;
}

std::optional<std::vector<OfferedChord>> parseAvailableChords(const juce::String& json)
{
    const auto parsed = parse(json);
    const auto* elements = parsed.getArray();
    if (elements == nullptr)
        return std::nullopt;

    std::vector<OfferedChord> chords;
    chords.reserve(static_cast<size_t>(juce::jmin(elements->size(), maxListEntries)));
    for (const auto& element : *elements)
    {
        if (!isObject(element))
            continue;
        if (chords.size() == static_cast<size_t>(maxListEntries))
        {
            logCut("chords", elements->size(), maxListEntries);
            break;
        }
        OfferedChord chord;
        chord.name = element["name"].toString();
        chord.root = integerIn(element.getProperty("root", 0), 0, 11).value_or(0);
        chord.pitchClasses = pitchClassMask(element["pitchClasses"]);
        // A step without a sensible length is not stepped in time with the host.
        const auto& beats = element["beats"];
        if ((beats.isInt() || beats.isInt64() || beats.isDouble()) && static_cast<double>(beats) > 0.0 &&
            static_cast<double>(beats) <= 1024.0)
            chord.beats = static_cast<double>(beats);
        if (const auto* notes = element["voicing"].getArray())
            for (const auto& note : *notes)
                if (note.isInt() && juce::isPositiveAndBelow(static_cast<int>(note), 128) &&
                    chord.voicing.size() < static_cast<size_t>(maxVoicingNotes))
                    chord.voicing.push_back(static_cast<int>(note));
        if (isObject(element["rhythm"]))
            chord.rhythm = element["rhythm"];
        chords.push_back(std::move(chord));
    }
    return chords;
}

std::optional<juce::StringArray> parseScaleNames(const juce::String& json)
{
    const auto parsed = parse(json);
    const auto* elements = parsed.getArray();
    if (elements == nullptr)
        return std::nullopt;

    juce::StringArray names;
    for (const auto& element : *elements)
    {
        if (names.size() == maxListEntries)
        {
            logCut("scale names", elements->size(), maxListEntries);
            break;
        }
        if (const auto name = element.toString(); name.isNotEmpty())
            names.add(name);
    }
    return names;
}

MidiOutputPayload parseMidiOutput(const juce::String& data)
{
    MidiOutputPayload payload;
    // Strictly one JSON value: what JUCE would let through after it is not the page's MIDI.
    juce::var parsed;
    if (!webview::isExactlyOneJsonValue(data.toStdString()) ||
        helmdeck::json::parseWithinBounds(data, parsed).failed() ||
        !(parsed.getDynamicObject() != nullptr || parsed.isArray()))
        return payload;

    payload.kind = MidiOutputPayload::Kind::nothing;
    if (parsed.isArray())
        return payload;

    const auto& port = parsed["port"];
    if (!port.isString())
    {
        payload.kind = MidiOutputPayload::Kind::malformed;
        return payload;
    }
    const auto* values = parsed["data"].getArray();
    if (values == nullptr)
        return payload;

    payload.bytes.reserve(static_cast<size_t>(values->size()));
    for (const auto& value : *values)
    {
        juce::int64 number = 0;
        if (!integerValue(value, number))
        {
            payload.kind = MidiOutputPayload::Kind::malformed;
            payload.bytes.clear();
            return payload;
        }
        payload.bytes.push_back(static_cast<unsigned char>(number & 0xff));
    }
    if (!payload.bytes.empty())
    {
        payload.kind = MidiOutputPayload::Kind::send;
        payload.port = port.toString();
    }
    return payload;
}

std::optional<int> sketchpadSelectionPosition(const juce::String& nodeId, const juce::StringArray& nodeIds)
{
    if (nodeId.isEmpty())
        return 0;
    const int index = nodeIds.indexOf(nodeId, false);
    if (index < 0)
        return std::nullopt;
    return index + 1;
}

PanicScope parsePanicScope(const juce::String& data)
{
    const auto parsed = parse(data);
    if (isObject(parsed) && parsed["scope"].isString() && parsed["scope"].toString() == "chord")
        return PanicScope::chord;
    return PanicScope::all;
}

namespace
{
juce::uint32 bigEndian32(const std::vector<unsigned char>& b, size_t at)
{
    return (juce::uint32(b[at]) << 24) | (juce::uint32(b[at + 1]) << 16) | (juce::uint32(b[at + 2]) << 8) |
           juce::uint32(b[at + 3]);
}

bool chunkTypeIs(const std::vector<unsigned char>& b, size_t at, const char* type)
{
    return std::memcmp(b.data() + at, type, 4) == 0;
}

// Standard base64 (RFC 4648, padded, no line breaks) into bytes; false for anything else.
bool decodeBase64(const juce::String& text, std::vector<unsigned char>& out)
{
    const auto length = static_cast<size_t>(text.getNumBytesAsUTF8());
    if (length == 0 || length % 4 != 0)
        return false;
    juce::MemoryOutputStream stream(length / 4 * 3);
    if (!juce::Base64::convertFromBase64(stream, text))
        return false;
    // JUCE takes '=' inside the text too; padding belongs at the end only.
    const auto firstPad = text.indexOfChar('=');
    if (firstPad >= 0 && firstPad < text.length() - 2)
        return false;
    const auto* data = static_cast<const unsigned char*>(stream.getData());
    out.assign(data, data + stream.getDataSize());
    return true;
}
} // namespace

bool isStandardMidiFile(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 14 || !chunkTypeIs(bytes, 0, "MThd") || bigEndian32(bytes, 4) != 6)
        return false;
    const int format = (bytes[8] << 8) | bytes[9];
    const int tracks = (bytes[10] << 8) | bytes[11];
    if (format > 2 || tracks < 1 || (format == 0 && tracks != 1))
        return false;
    size_t at = 14;
    int found = 0;
    while (at < bytes.size())
    {
        if (bytes.size() - at < 8)
            return false;
        const auto length = bigEndian32(bytes, at + 4);
        if (length > bytes.size() - at - 8)
            return false;
        if (chunkTypeIs(bytes, at, "MTrk"))
            ++found;
        at += 8 + length;
    }
    return found == tracks;
}

namespace
{
// The text with each \\u0000 escape replaced by another escape (a backslash escapes the next
// character, so an escaped backslash followed by "u0000" is left alone).
juce::String withNulEscapesAs(const juce::String& json, const char* replacement)
{
    const std::string_view text(json.toRawUTF8(), json.getNumBytesAsUTF8());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 >= text.size())
        {
            out += text[i];
            continue;
        }
        if (text.substr(i, 6) == "\\u0000")
        {
            out += replacement;
            i += 5;
            continue;
        }
        out += text.substr(i, 2);
        ++i;
    }
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}
} // namespace

MidiFilePayload parseMidiFile(const juce::String& data)
{
    MidiFilePayload payload;
    // Base64 is four characters for three bytes; the key and the JSON around them are small.
    if (static_cast<size_t>(data.getNumBytesAsUTF8()) > maxMidiFileBytes / 3 * 4 + 4096)
    {
        payload.kind = MidiFilePayload::Kind::tooLarge;
        return payload;
    }
    auto parsed = parse(data);
    if (!isObject(parsed) &&
        webview::isExactlyOneJsonValue(std::string_view(data.toRawUTF8(), data.getNumBytesAsUTF8())))
    {
        // JSON whose strings hold a NUL escape, which JUCE's strings cannot hold: read again
        // with a stand-in, to say whether it was the key that held one.
        parsed = parse(withNulEscapesAs(data, "\\u0001"));
        if (isObject(parsed) && parsed["key"].toString().containsChar(juce::juce_wchar(1)))
        {
            payload.kind = MidiFilePayload::Kind::nulInKey;
            return payload;
        }
    }
    if (!isObject(parsed))
        return payload;

    const auto& key = parsed["key"];
    if (!key.isString() || key.toString().length() > maxMidiFileKeyCharacters)
    {
        payload.kind = MidiFilePayload::Kind::badKey;
        return payload;
    }
    const auto& base64 = parsed["base64"];
    payload.kind = MidiFilePayload::Kind::badBytes;
    if (!base64.isString())
        return payload;
    const auto text = base64.toString();
    if (static_cast<size_t>(text.getNumBytesAsUTF8()) > (maxMidiFileBytes + 2) / 3 * 4)
    {
        payload.kind = MidiFilePayload::Kind::tooLarge;
        return payload;
    }
    std::vector<unsigned char> bytes;
    if (!decodeBase64(text, bytes))
        return payload;
    // Base64's last four characters hold one to three bytes: the text's length alone lets a
    // file two bytes over the limit through.
    if (bytes.size() > maxMidiFileBytes)
    {
        payload.kind = MidiFilePayload::Kind::tooLarge;
        return payload;
    }
    if (!isStandardMidiFile(bytes))
        return payload;
    payload.kind = MidiFilePayload::Kind::file;
    payload.key = key.toString();
    payload.bytes = std::move(bytes);
    return payload;
}
} // namespace pagepayloads
