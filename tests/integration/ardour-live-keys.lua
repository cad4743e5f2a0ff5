ardour { ["type"] = "dsp", name = "Helmdeck test keys", category = "Test", license = "MIT",
    author = "Harmovia", description = [[Plays the trigger notes of the live-playing test while the transport rolls.]] }

-- Sample, status, note, velocity at 120 beats per minute and 48 kHz: 24000 samples a beat.
-- Middle C (60) is C4. In the default trigger zone, C2 to B3: C2 on beat 1, C#2 (outside C
-- major) on beat 1.5, F2 on beat 2, G3 (an octave higher than the others) on beat 3; C4, just
-- above the zone, on beat 3.5.
local events = {
    { 24000, 0x90, 36, 100 }, { 36000, 0x90, 37, 70 }, { 40000, 0x80, 37, 0 }, { 44000, 0x80, 36, 0 },
    { 48000, 0x90, 41, 80 }, { 66000, 0x80, 41, 0 },
    { 72000, 0x90, 55, 90 }, { 84000, 0x90, 60, 60 }, { 90000, 0x80, 55, 0 }, { 93000, 0x80, 60, 0 },
}

function dsp_ioconfig ()
    return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_run (_, _, n_samples)
    if not Session:transport_rolling () then
        return
    end
    local position = Session:transport_sample ()
    local m = 1
    for _, e in ipairs (events) do
        if e[1] >= position and e[1] < position + n_samples then
            midiout[m] = { time = e[1] - position + 1, data = { e[2], e[3], e[4] } }
            m = m + 1
        end
    end
end
