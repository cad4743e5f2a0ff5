-- Run by tests/integration/ardour-lv2 in ardour7-lua (Dummy backend, private folders).
-- A MIDI track holds the LV2 plug-in; a second track records its MIDI output. The session
-- changes the scale while recording, is saved, closed and opened again, and the scale must
-- come back. Each check prints "check NAME: ok" or "check NAME: FAILED ..." and any failure
-- ends with exit code 1.

local uri = os.getenv("HELMDECK_LV2_URI")
local folder = os.getenv("HELMDECK_SESSION_DIR")
local name = "helmdeck-lv2"
local common = dofile(os.getenv("HELMDECK_ARDOUR_COMMON"))
local check, sleep_ms = common.check, common.sleep_ms

-- Rolls with the recording track armed, sets one parameter half way, stops, and returns the
-- notes recorded during this take only.
local function record_change(session, recorder, control, value)
    local before = recorder:playlist():region_list():size()
    recorder:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
    session:maybe_enable_record(false)
    session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    sleep_ms(700)
    control:set_value(value, PBD.GroupControlDisposition.NoGroup)
    sleep_ms(700)
    session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 50 do
        if not session:transport_rolling() and recorder:playlist():region_list():size() > before then
            break
        end
        sleep_ms(100)
    end
    recorder:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
    session:disable_record(false, false)
    -- Keep the newest take only.
    local notes = {}
    local index = 0
    for region in recorder:playlist():region_list():iter() do
        index = index + 1
        if index > before then
            for note in ARDOUR.LuaAPI.note_list(region:to_midiregion():model()):iter() do
                table.insert(notes, note:channel() .. ":" .. note:note())
            end
        end
    end
    return table.concat(notes, " ")
end

-- A new session with the plug-in; returns false when the plug-in cannot be inserted.
local function first_session()
    local session = create_session(folder, name, 48000)
    assert(session, "no session")
    local host = common.new_midi_track(session, "Helmdeck")
    local recorder = common.new_midi_track(session, "Announcements")

    local proc = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "")
    check("plug-in found", not proc:isnil(), "no LV2 plug-in " .. uri)
    if proc:isnil() then
        return false
    end
    check("plug-in inserted", host:add_processor_by_index(proc, 0, nil, true) == 0)
    local plugin = proc:to_insert():plugin(0)
    check("name and maker", plugin:name() == "Helmdeck-Beta-1.1.5" and plugin:maker() == "Harmovia",
        plugin:name() .. " by " .. plugin:maker())

    local params = common.plugin_controls(host, uri)
    local ranges = { scaleRoot = 11, scaleClass = 6, nextChord = 1, rndAdjacent = 1, rndPivot = 1, sketchpadNode = 10 }
    for key, upper in pairs(ranges) do
        local control = params[key]
        check("parameter " .. key, control ~= nil and control:lower() == 0 and control:upper() == upper,
            control and (control:lower() .. ".." .. control:upper()) or "missing")
    end
    local count = 0
    for _ in pairs(params) do
        count = count + 1
    end
    check("six parameters", count == 6, tostring(count))
    check("Ardour knows the default Scale Class", params.scaleClass ~= nil and params.scaleClass:normal() == 1,
        params.scaleClass and tostring(params.scaleClass:normal()) or "missing")
    -- The plug-in has sent every value by now (patch:Set on its notify port, which Ardour takes
    -- as known properties: tests/integration/ardour-lv2 fails on Ardour's warning otherwise).
    -- Ardour 7.3's control for a numeric LV2 property shows only what Ardour itself last set
    -- (0 before that), whatever the plug-in announces: printed for the record, not checked.
    sleep_ms(300)
    print("Ardour's Scale Class control on insert: " .. params.scaleClass:get_value())

    recorder:input():disconnect_all(nil)
    recorder:input():midi(0):connect(host:output():midi(0):name())
    check("recorder hears the plug-in", recorder:input():midi(0):connected_to(host:output():midi(0):name()))

    -- Scale Root = D: the announcement is the root on channel 1 and Ableton Live's scale index on
    -- channel 2 (Diatonic is 0). Ardour counts channels from 0.
    local first = record_change(session, recorder, params.scaleRoot, 2)
    print("first take: " .. first)
    check("announcement recorded", (" " .. first .. " "):find(" 0:2 1:0 ", 1, true) ~= nil, first)

    session:save_state("", false, false, false, false, false)
    return true
end

-- The saved session opened again; returns false when the plug-in did not come back.
local function reopened_session()
    local session = load_session(folder, name)
    assert(session, "session did not open again")
    local host = session:route_by_name("Helmdeck"):to_track()
    local recorder = session:route_by_name("Announcements"):to_track()
    local params = common.plugin_controls(host, uri)
    check("plug-in restored", params.scaleRoot ~= nil)
    if params.scaleRoot == nil then
        return false
    end
    -- Ardour keeps no values of LV2 properties in its session (the plug-in's own state holds
    -- them) and does not take them from the plug-in's announcements either: its control shows 0.
    sleep_ms(300)
    print("Ardour's Scale Root control after reopening: " .. params.scaleRoot:get_value())

    -- The restored plug-in announces its restored root (D) when only the scale class changes.
    local second = record_change(session, recorder, params.scaleClass, 3)
    print("second take: " .. second)
    check("state restored", (" " .. second .. " "):find(" 0:2 1:13 ", 1, true) ~= nil, second)
    return true
end

AudioEngine:set_backend("None (Dummy)", "", "")
if first_session() then
    common.close()
    reopened_session()
end
common.finish("ardour lv2 session")
