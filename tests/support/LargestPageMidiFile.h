#pragma once

// The largest MIDI file the web app makes for a progression the plug-in plays, byte for byte as
// its writer lays it out (no running status): 256 steps of all 128 notes, 64 beats each, every
// name 200 characters of three UTF-8 bytes. The web app's own test checks that its writer makes
// a file of this size from such a progression.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport
{
inline constexpr size_t largestPageMidiFileBytes = 418'162;

inline std::vector<unsigned char> largestPageMidiFile()
{
    std::vector<unsigned char> track;
    const auto number = [&track](std::uint32_t value)
    {
        unsigned char digits[5];
        int count = 0;
        digits[count++] = value & 0x7f;
        while ((value >>= 7) != 0)
            digits[count++] = static_cast<unsigned char>(0x80 | (value & 0x7f));
        while (count > 0)
            track.push_back(digits[--count]);
    };
    const auto meta = [&](std::uint32_t delta, unsigned char type, const std::string& data)
    {
        number(delta);
        track.push_back(0xff);
        track.push_back(type);
        number(static_cast<std::uint32_t>(data.size()));
        track.insert(track.end(), data.begin(), data.end());
    };
    std::string euros;
    for (int i = 0; i < 200; ++i)
        euros += "\xe2\x82\xac";
    // The page's title is "Helmdeck: " and the key, cut to 200 characters.
    meta(0, 0x03, "Helmdeck: " + euros.substr(0, 190 * 3));
    meta(0, 0x51, std::string("\x07\xa1\x20", 3)); // 120 bpm
    meta(0, 0x58, std::string("\x04\x02\x18\x08", 4));
    for (int step = 0; step < 256; ++step)
    {
        meta(0, 0x06, euros);
        for (unsigned char note = 0; note < 128; ++note)
            track.insert(track.end(), {0, 0x90, note, 100});
        for (unsigned char note = 0; note < 128; ++note)
        {
            number(note == 0 ? 64 * 480 : 0);
            track.insert(track.end(), {0x80, note, 0});
        }
    }
    meta(0, 0x2f, "");

    std::vector<unsigned char> file{'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                    0,   0,   1,   0x01, 0xe0, 'M', 'T', 'r', 'k'};
    const auto length = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<unsigned char>(length >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}
} // namespace testsupport
