/*
 * Turns a copied record into key and text pairs for printing, and finds which of them differ
 * between two records. Numbers are kept in the text and a readable form is added in brackets where
 * one exists, so a value outside the known range still shows. The comparison works on these texts,
 * not on the raw bytes, and so sees what a reader of the output would see.
 */
#include "SharedRecordText.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace shared_reader
{
namespace
{
// The texts of the Scale Root and Scale Class parameters; the reader stands alone, without
// the plug-in's code.
constexpr std::array<const char*, 12> rootNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                "F#", "G",  "G#", "A",  "A#", "B"};
// Indexed by the record's scaleClass value, so the order matters. The bound 7 is repeated in
// describeRecord() and has to follow any change in length.
constexpr std::array<const char*, 7> scaleClassNames{
    "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor", "Octatonic", "Hexatonic", "Whole Tone"};

// Gives "2 (D)" for a known value and the bare number, such as "-1", when there is no name.
std::string withName(long long value, const char* name)
{
    std::string text = std::to_string(value);
    if (name != nullptr)
        text += std::string(" (") + name + ")";
    return text;
}

const char* rootName(std::int32_t root)
{
    return root >= 0 && root < 12 ? rootNames[static_cast<size_t>(root)] : nullptr;
}

// Bit 0 is C and bit 11 is B: mask 0x0091 has bits 0, 4 and 7 set and becomes "0x0091 (C E G)".
// Bits 12 to 15 appear in the hex part alone, and an empty mask gives empty brackets.
std::string pitchClassText(std::uint16_t mask)
{
    char hex[8];
    std::snprintf(hex, sizeof(hex), "0x%04x", static_cast<unsigned>(mask));
    std::string names;
    for (int pc = 0; pc < 12; ++pc)
        if ((mask >> pc) & 1u)
            names += (names.empty() ? "" : " ") + std::string(rootNames[static_cast<size_t>(pc)]);
    return std::string(hex) + " (" + names + ")";
}

// The name up to its terminating zero (never past the 32 bytes), quoted, with quotes,
// backslashes and control bytes escaped; UTF-8 passes through.
std::string chordNameText(const char (&name)[32])
{
    std::string out = "\"";
    // The size test comes first, so a name that fills the array without a zero ends the loop
    // before an outside read.
    for (size_t i = 0; i < sizeof(name) && name[i] != '\0'; ++i)
    {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not mistaken for control bytes.
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == '"' || byte == '\\')
            out += std::string("\\") + static_cast<char>(byte);
        else if (byte < 0x20 || byte == 0x7f)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", static_cast<unsigned>(byte));
            out += escaped;
        }
        else
            out += static_cast<char>(byte);
    }
    return out + "\"";
}

// The stored integer is hundredths of a beat per minute: 12050 becomes "12050 (120.50 bpm)".
std::string tempoText(std::int32_t bpmTimes100)
{
    char bpm[48];
    std::snprintf(bpm, sizeof(bpm), " (%.2f bpm)", static_cast<double>(bpmTimes100) / 100.0);
    return std::to_string(bpmTimes100) + bpm;
}

// "0" when all zero, as they should be; otherwise the bytes in hex.
template <size_t n> std::string zeroBytesText(const std::uint8_t (&bytes)[n])
{
    std::string hex;
    bool allZero = true;
    for (auto byte : bytes)
    {
        char pair[4];
        std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned>(byte));
        hex += (hex.empty() ? "" : " ") + std::string(pair);
        allZero = allZero && byte == 0;
    }
    // One nonzero byte is enough to show the whole array, which keeps the position of that byte
    // visible.
    return allZero ? "0" : hex;
}
} // namespace

// The number and order of the fields do not depend on the values. changedFields() relies on this
// when it compares two results by index.
std::vector<Field> describeRecord(const SharedScaleRecord& record)
{
    return {
        {"changeCount", std::to_string(record.changeCount)},
        {"scaleRoot", withName(record.scaleRoot, rootName(record.scaleRoot))},
        {"scaleClass",
         withName(record.scaleClass, record.scaleClass >= 0 && record.scaleClass < 7
                                         ? scaleClassNames[static_cast<size_t>(record.scaleClass)]
                                         : nullptr)},
        {"chordRoot", withName(record.chordRoot, rootName(record.chordRoot))},
        {"chordPitchClasses", pitchClassText(record.chordPitchClasses)},
        {"chordName", chordNameText(record.chordName)},
        {"bpmTimes100", tempoText(record.bpmTimes100)},
        {"padding", zeroBytesText(record.padding)},
        {"reserved", zeroBytesText(record.reserved)},
    };
}

std::vector<Field> changedFields(const SharedScaleRecord& before, const SharedScaleRecord& after)
{
    const auto old = describeRecord(before);
    const auto now = describeRecord(after);
    std::vector<Field> changed;
    // Bytes behind the chord name's terminating zero are not in its text, so a difference there
    // goes unreported. The change count is a field of its own, so an update that raises it is
    // listed even when the rest reads the same.
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].second != old[i].second)
            changed.push_back(now[i]);
    return changed;
}
} // namespace shared_reader
