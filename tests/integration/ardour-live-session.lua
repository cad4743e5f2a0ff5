-- Run by tests/integration/ardour-live in ardour7-lua (Dummy backend, private folders), one step
-- per run, HELMDECK_LIVE_STEP naming it:
--   create       a session: "Keys" plays trigger notes into "Helmdeck" (the plug-in), whose
--                MIDI output "Chords" records; saved, so the test can put the plug-in's state in
--   keys         records the trigger notes as a region on "Helmdeck", then plays that region
--                with "Keys" silent and records the chords the plug-in makes of it
--   progression  rolls four bars from the start and records the progression's chords
--   rhythm       the same with a strummed, an arpeggiated and a struck step
-- Each check prints "check NAME: ok" or "check NAME: FAILED ..."; any failure ends with exit 1.

local uri = os.getenv("HELMDECK_LV2_URI")
local folder = os.getenv("HELMDECK_SESSION_DIR")
local step = os.getenv("HELMDECK_LIVE_STEP")
local name = "helmdeck-live"
local common = dofile(os.getenv("HELMDECK_ARDOUR_COMMON"))
local check = common.check

-- The notes of the newest region of a track, as "beat:tick note velocity" in time order;
-- Ardour counts 1920 ticks a beat.
local function newest_notes(track, regions_before)
    local notes = {}
    local index = 0
    for region in track:playlist():region_list():iter() do
        index = index + 1
        if index > regions_before then
            for note in ARDOUR.LuaAPI.note_list(region:to_midiregion():model()):iter() do
                local beat, tick = note:time():str():match("^(%d+):(%d+)$")
                table.insert(notes, { time = tonumber(beat) * 1920 + tonumber(tick), note = note:note(),
                    velocity = note:velocity() })
            end
        end
    end
    table.sort(notes, function(a, b)
        return a.time < b.time or (a.time == b.time and a.note < b.note)
    end)
    local text = {}
    for _, n in ipairs(notes) do
        table.insert(text, string.format("%d:%d %d v%d", n.time // 1920, n.time % 1920, n.note, n.velocity))
    end
    return table.concat(text, ", ")
end

local function create_step()
    local session = create_session(folder, name, 48000)
    assert(session, "no session")
    local keys = common.new_midi_track(session, "Keys")
    local host = common.new_midi_track(session, "Helmdeck")
    local chords = common.new_midi_track(session, "Chords")
    local generator = ARDOUR.LuaAPI.new_luaproc(session, "Helmdeck test keys")
    check("key generator inserted", not generator:isnil() and keys:add_processor_by_index(generator, 0, nil, true) == 0)
    local proc = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "")
    check("plug-in inserted", not proc:isnil() and host:add_processor_by_index(proc, 0, nil, true) == 0)
    host:input():disconnect_all(nil)
    host:input():midi(0):connect(keys:output():midi(0):name())
    chords:input():disconnect_all(nil)
    chords:input():midi(0):connect(host:output():midi(0):name())
    check("tracks connected", chords:input():midi(0):connected_to(host:output():midi(0):name()) and
        host:input():midi(0):connected_to(keys:output():midi(0):name()))
    session:save_state("", false, false, false, false, false)
end

local function keys_step(session, keys, host, chords)
    -- The keyboard, recorded as a region on the plug-in's own track.
    local before = common.record_from_start({ host }, 100000, session) -- past the last note-off
    local triggers = newest_notes(host, before[host])
    print("trigger region: " .. triggers)
    check("trigger region recorded", triggers == "1:0 36 v100, 1:960 37 v70, 2:0 41 v80, 3:0 55 v90, 3:960 60 v60",
        triggers)

    -- The region played back, the keyboard silent: the plug-in turns it into chords in the page's
    -- voicing whichever octave its key is in; smooth, by default, leads each from the one before
    -- (C in the octave from C3, then F and G moving the fewest semitones).
    keys:nth_plugin(0):deactivate()
    host:input():disconnect_all(nil)
    before = common.record_from_start({ chords }, 100000, session)
    local played = newest_notes(chords, before[chords])
    print("chords recorded: " .. played)
    check("chords at the trigger notes", played ==
        "1:0 48 v100, 1:0 52 v100, 1:0 55 v100, 2:0 48 v80, 2:0 53 v80, 2:0 57 v80, " ..
        "3:0 47 v90, 3:0 50 v90, 3:0 55 v90, 3:960 60 v60", played)
end

-- Four bars with the progression in time with the host, the keys and the trigger region gone.
local function record_progression(session, keys, host, chords)
    keys:nth_plugin(0):deactivate()
    host:input():disconnect_all(nil)
    local regions = {}
    for region in host:playlist():region_list():iter() do
        table.insert(regions, region)
    end
    for _, region in ipairs(regions) do
        host:playlist():remove_region(region)
    end
    local before = common.record_from_start({ chords }, 16 * 24000 - 6000, session)
    return newest_notes(chords, before[chords])
end

local function rhythm_step(session, keys, host, chords)
    local played = record_progression(session, keys, host, chords)
    print("rhythms recorded: " .. played)
    -- C strummed up over 50 ms (25 ms a note: 1200 samples, 96 ticks), Am arpeggiated up in
    -- eighths, F held as a block (at 127, as always), G struck on every beat; a step with a
    -- rhythm plays at 100.
    local arpeggio = {}
    for k = 0, 7 do
        table.insert(arpeggio, string.format("%d:%d %d v100", 4 + k // 2, (k % 2) * 960, ({ 57, 60, 64 })[k % 3 + 1]))
    end
    local hits = {}
    for beat = 12, 15 do
        for _, n in ipairs({ 55, 59, 62 }) do
            table.insert(hits, string.format("%d:0 %d v100", beat, n))
        end
    end
    common.check("each step's rhythm at its ticks", played ==
        "0:0 60 v100, 0:96 64 v100, 0:192 67 v100, " .. table.concat(arpeggio, ", ") ..
        ", 8:0 53 v127, 8:0 57 v127, 8:0 60 v127, " .. table.concat(hits, ", "), played)
end

local function progression_step(session, keys, host, chords)
    -- The trigger region of the keys step goes: only the progression plays (the recording is on
    -- the chords' track, so the plug-in's stays empty).
    local played = record_progression(session, keys, host, chords)
    check("plug-in track empty", host:playlist():region_list():size() == 0)
    print("progression recorded: " .. played)
    check("a chord on every fourth beat", played ==
        "0:0 60 v127, 0:0 64 v127, 0:0 67 v127, 4:0 57 v127, 4:0 60 v127, 4:0 64 v127, " ..
        "8:0 53 v127, 8:0 57 v127, 8:0 60 v127, 12:0 55 v127, 12:0 59 v127, 12:0 62 v127", played)
end

local function opened_step(run)
    local session = load_session(folder, name)
    assert(session, "the session did not open")
    local keys = session:route_by_name("Keys"):to_track()
    local host = session:route_by_name("Helmdeck"):to_track()
    local chords = session:route_by_name("Chords"):to_track()
    check("plug-in restored", not host:nth_plugin(0):isnil())
    run(session, keys, host, chords)
end

AudioEngine:set_backend("None (Dummy)", "", "")
local steps = { create = create_step,
    keys = function() opened_step(keys_step) end,
    progression = function() opened_step(progression_step) end,
    rhythm = function() opened_step(rhythm_step) end }
assert(steps[step], "no step " .. tostring(step))
steps[step]()
common.finish("ardour live " .. step)
