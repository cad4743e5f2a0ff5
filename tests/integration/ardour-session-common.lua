-- What the Ardour session scripts of the tests share (ardour7-lua, Dummy backend). Loaded with
-- dofile(os.getenv("HELMDECK_ARDOUR_COMMON")).
local common = { failures = 0 }

-- Prints "check NAME: ok" or "check NAME: FAILED ..."; flushed at once, so a process that dies
-- later still shows how far it got.
function common.check(what, passed, detail)
    if passed then
        print("check " .. what .. ": ok")
    else
        common.failures = common.failures + 1
        print("check " .. what .. ": FAILED " .. (detail or ""))
    end
    io.stdout:flush()
end

function common.sleep_ms(ms)
    ARDOUR.LuaAPI.usleep(ms * 1000)
end

-- A MIDI track with one MIDI input and output, appended to the session.
function common.new_midi_track(session, track_name)
    local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
    return session:new_midi_track(midi, midi, false, ARDOUR.PluginInfo(), nil, nil, 1, track_name,
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front()
end

-- The plug-in's parameters as Ardour shows them: LV2 properties, keyed by the last part of their
-- URI ("scaleRoot"), each with its automation control; empty when the route has no plug-in.
function common.plugin_controls(route, uri)
    local result = {}
    local proc = route:nth_plugin(0)
    if proc:isnil() then
        return result
    end
    local automatable = proc:to_automatable()
    for param in automatable:all_automatable_params():iter() do
        local control = automatable:automation_control(param, false)
        local key = control:name():match("^property%-" .. uri:gsub("%p", "%%%0") .. ":(.+)$")
        if key then
            result[key] = control
        end
    end
    return result
end

-- Rolls from the start until the transport has passed a sample (not a wall-clock time: a loaded
-- machine may run the session behind) with these tracks armed; returns how many regions each
-- had before.
function common.record_from_start(tracks, until_sample, session)
    local before = {}
    for _, track in ipairs(tracks) do
        before[track] = track:playlist():region_list():size()
        track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
    end
    session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    common.sleep_ms(300)
    session:maybe_enable_record(false)
    session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 1500 do
        if session:transport_sample() >= until_sample then
            break
        end
        common.sleep_ms(20)
    end
    session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 50 do
        local done = not session:transport_rolling()
        for _, track in ipairs(tracks) do
            done = done and track:playlist():region_list():size() > before[track]
        end
        if done then
            break
        end
        common.sleep_ms(100)
    end
    for _, track in ipairs(tracks) do
        track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
    end
    session:disable_record(false, false)
    return before
end

-- Lua's references to tracks and plug-ins keep them alive past close_session(): the plug-in
-- would outlive its session and still run while the process exits. Callers drop their
-- references first (locals of a function that has returned, or set to nil); what is left is
-- collected here before Ardour closes the session and removes the plug-in.
function common.close()
    collectgarbage("collect")
    close_session()
end

-- Closes the session and ends the process with "<summary>: N failed".
function common.finish(summary)
    common.close()
    print(string.format("%s: %d failed", summary, common.failures))
    io.stdout:flush()
    os.exit(common.failures == 0 and 0 or 1)
end

return common
