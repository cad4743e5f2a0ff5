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
