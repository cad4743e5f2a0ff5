#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What the page's messages carry, read in one place. The texts are the page's (UTF-8 JSON,
// as the dispatcher hands them on); what they become in the processor is the bridges' business.
namespace pagepayloads
{
// What one message may ask for; the rest is left out, with a log line. A chord has at most as
// many notes as MIDI has; a progression or a scale list of a thousand entries is already far
// beyond what the page offers.
inline constexpr int maxVoicingNotes = 128;
inline constexpr int maxListEntries = 1024;

// "chordChanged": {"root", "pitchClasses", "name", "original_voicing", "strike"}.
struct PageChord
{
    juce::String name;
    int root = 0;
    juce::uint16 pitchClasses = 0; // bit n for pitch class n
    juce::Array<int> voicing;      // MIDI notes 0..127, in the page's order
    bool strike = false;           // true: sounds anew even when it is the chord already sounding
    // A progression step's rhythm object (void when none) and its length in quarter notes (0 when
    // it says none): the step sounds over its length as its rhythm says.
    juce::var rhythm;
    double beats = 0.0;
};

struct ChordPayload
{
    enum class Kind
    {
        chord,       // a chord to make current
        notAnObject, // not a JSON object (arrays included)
        unusable,    // an object whose root is not 0..11 or whose pitchClasses is not an array
    };
    Kind kind = Kind::notAnObject;
    PageChord chord;
};
ChordPayload parseChord(const juce::String& json);

// "availableChordsChanged": each object of the array, in order; other elements are skipped.
struct OfferedChord
{
    juce::String name;
    int root = 0;
    juce::uint16 pitchClasses = 0;
    // A step of the page's progression also says how long it lasts (quarter notes, 0 when it
    // does not say or says something odd) and how the page voices it (MIDI notes 0..127).
    double beats = 0.0;
    std::vector<int> voicing;
    // Its rhythm object as the page sent it (void when none); the plug-in reads it
    // (processor/StepRhythmJson).
    juce::var rhythm;
};
// None when the text is not a JSON array: the list stays as it was.
std::optional<std::vector<OfferedChord>> parseAvailableChords(const juce::String& json);

// "availableScalesChanged" and "availablePivotModulationsChanged": each element as text, empty
// ones skipped. None when the text is not a JSON array.
std::optional<juce::StringArray> parseScaleNames(const juce::String& json);

// "midiOutput": {"port": text, "data": [integers]}, each integer's low 8 bits a byte.
struct MidiOutputPayload
{
    enum class Kind
    {
        send,      // port and at least one byte
        nothing,   // an array, no "data" array, or no bytes: nothing to send, nothing wrong
        malformed, // anything else: logged by the dispatcher
    };
    Kind kind = Kind::malformed;
    juce::String port;
    std::vector<unsigned char> bytes;
};
MidiOutputPayload parseMidiOutput(const juce::String& data);

// "sketchpadNodeSelected": the 1-based position of the first node with exactly this id; 0 for
// the empty id (the page deselected); none when no node has it.
std::optional<int> sketchpadSelectionPosition(const juce::String& nodeId, const juce::StringArray& nodeIds);
// "panic": {"scope": "all" | "chord"}. Anything but the chord scope silences everything: when
// in doubt, more silence.
enum class PanicScope
{
    all,
    chord,
};
PanicScope parsePanicScope(const juce::String& data);

// "saveMidiFile": {"key": text, "base64": a standard MIDI file in standard base64}. The key only
// names the file (the plug-in makes the name); the bytes must be a whole MIDI file: a header
// chunk, then chunks that end exactly where the file does.
// The page's largest file: 256 steps (what the plug-in plays) of 128 notes each, 64 beats long,
// named with 200 characters of three UTF-8 bytes, makes 418,162 bytes. The limit leaves room
// above that, and its base64 with the key fits a parsed page message.
inline constexpr size_t maxMidiFileBytes = 512u * 1024;
inline constexpr int maxMidiFileKeyCharacters = 100;
struct MidiFilePayload
{
    enum class Kind
    {
        file,        // key and bytes to write
        notAnObject, // not JSON, or not an object
        tooLarge,    // a text or a file beyond the bounds above, refused before decoding
        badKey,      // the key is missing, not text or too long
        badBytes,    // no base64 text, not base64, or not a MIDI file
        nulInKey,    // the key holds a NUL character (JSON allows it; a file name cannot)
    };
    Kind kind = Kind::notAnObject;
    juce::String key;
    std::vector<unsigned char> bytes;
};
MidiFilePayload parseMidiFile(const juce::String& data);
// A MIDI file's chunks as its header says (chunk types and lengths, tracks counted).
bool isStandardMidiFile(const std::vector<unsigned char>& bytes);
} // namespace pagepayloads
