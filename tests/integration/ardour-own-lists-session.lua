-- Run by tests/integration/ardour-own-lists in ardour7-lua (Dummy backend, private folders), one
-- step per run, HELMDECK_OWN_LISTS_STEP naming it:
--   create   a session: "Helmdeck" (the plug-in, its window never opened) plays into "Chords",
--            which records; saved, so the test can put the plug-in's output settings in
--   automate automation of Scale Root (to HELMDECK_ROOT), Scale Class (to HELMDECK_CLASS) and
--            Next Chord (pressed HELMDECK_PRESSES times, one a beat from beat 4), played from the
--            start with "Chords" recording; prints the notes sounding in the middle of each beat
-- HELMDECK_EXPECTED holds the chords expected, "n n n" each, joined by ", ". Each check prints
-- "check NAME: ok" or "check NAME: FAILED ..."; any failure ends with exit 1.

local uri = os.getenv("HELMDECK_LV2_URI")
local folder = os.getenv("HELMDECK_SESSION_DIR")
local step = os.getenv("HELMDECK_OWN_LISTS_STEP")
local name = "helmdeck-own-lists"
local common = dofile(os.getenv("HELMDECK_ARDOUR_COMMON"))
local check = common.check

local rate = 48000
local beat = rate / 2 -- Ardour's new sessions play at 120 beats a minute
local chord_channel = 2 -- the voiced chord output's channel (3), away from the announcement's

-- A control's automation: the value at each sample given, held until the next (a point a
-- sample before each holds the value before, so nothing ramps between them), played back.
local function automate(control, points)
    local list = control:alist()
    list:clear_list()
    for i, point in ipairs(points) do
        if i > 1 then
            list:add(Temporal.timepos_t(point[1] - 1), points[i - 1][2], false, false)
        end
        list:add(Temporal.timepos_t(point[1]), point[2], false, false)
    end
    control:set_automation_state(ARDOUR.AutoState.Play)
end

-- The notes of a track's newest region on the chord channel that sound at each of these ticks
-- (Ardour counts 1920 a beat), "n n n" each, ascending.
local function sounding_at(track, regions_before, ticks)
    local notes = {}
    local index = 0
    for region in track:playlist():region_list():iter() do
        index = index + 1
        if index > regions_before then
            for note in ARDOUR.LuaAPI.note_list(region:to_midiregion():model()):iter() do
                if note:channel() == chord_channel then
                    local from_beat, from_tick = note:time():str():match("^(%d+):(%d+)$")
                    local long_beat, long_tick = note:length():str():match("^(%d+):(%d+)$")
                    local from = tonumber(from_beat) * 1920 + tonumber(from_tick)
                    table.insert(notes, { from = from,
                        to = from + tonumber(long_beat) * 1920 + tonumber(long_tick), note = note:note() })
                end
            end
        end
    end
    local chords = {}
    for _, tick in ipairs(ticks) do
        local held = {}
        for _, n in ipairs(notes) do
            if n.from <= tick and tick < n.to then
                table.insert(held, n.note)
            end
        end
        table.sort(held)
        table.insert(chords, table.concat(held, " "))
    end
    return table.concat(chords, ", ")
end

local function create_step()
    local session = create_session(folder, name, rate)
    assert(session, "no session")
    local host = common.new_midi_track(session, "Helmdeck")
    local chords = common.new_midi_track(session, "Chords")
    local proc = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "")
    check("plug-in inserted", not proc:isnil() and host:add_processor_by_index(proc, 0, nil, true) == 0)
    chords:input():disconnect_all(nil)
    chords:input():midi(0):connect(host:output():midi(0):name())
    check("tracks connected", chords:input():midi(0):connected_to(host:output():midi(0):name()))
    session:save_state("", false, false, false, false, false)
end

local function automate_step()
    local session = load_session(folder, name)
    assert(session, "the session did not open")
    local host = session:route_by_name("Helmdeck"):to_track()
    local chords = session:route_by_name("Chords"):to_track()
    check("plug-in restored", not host:nth_plugin(0):isnil())
    host:input():disconnect_all(nil)
    local params = common.plugin_controls(host, uri)
    check("scale and Next Chord automatable", params.scaleRoot ~= nil and params.scaleClass ~= nil and
        params.nextChord ~= nil)

    -- The scale moves on beat 1; the first press comes three beats later, time enough for the
    -- plug-in to work out the new scale's lists off the audio thread.
    local presses = tonumber(os.getenv("HELMDECK_PRESSES"))
    automate(params.scaleRoot, { { 0, 0 }, { beat, tonumber(os.getenv("HELMDECK_ROOT")) } })
    automate(params.scaleClass, { { 0, 1 }, { beat, tonumber(os.getenv("HELMDECK_CLASS")) } })
    local points, ticks = { { 0, 0 } }, {}
    for i = 0, presses - 1 do
        table.insert(points, { (4 + i) * beat, 1 })
        table.insert(points, { (4 + i) * beat + beat / 4, 0 })
        table.insert(ticks, (4 + i) * 1920 + 960)
    end
    automate(params.nextChord, points)

    local before = common.record_from_start({ chords }, (4 + presses) * beat, session)[chords]
    local played = sounding_at(chords, before, ticks)
    print("chords recorded: " .. played)
    check("the new scale's chords, voiced", played == os.getenv("HELMDECK_EXPECTED"), played)
end

AudioEngine:set_backend("None (Dummy)", "", "")
local steps = { create = create_step, automate = automate_step }
assert(steps[step], "no step " .. tostring(step))
steps[step]()
common.finish("ardour own lists " .. step)
