# JUCE 7.0.5's LV2 wrapper tells the host a parameter's value (a patch:Set on its notify port)
# only when the plug-in itself moves the parameter. A host that keeps no values of its own for
# LV2 parameters that are properties (Ardour 7 saves none) therefore shows its initial value on
# insert and after a session is opened again, whatever the plug-in holds. The LV2 plug-in is
# built from a copy of the wrapper that sends every parameter's value with the first block after
# it is made, after each state restore, and whenever the host asks (patch:Get, which Ardour sends
# when it opens its controls). Its description also leaves out the maker's e-mail address, which
# the plug-in has none of (JUCE writes an empty foaf:mbox, read as the bundle's own file).

include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuceClientFile.cmake)

function(helmdeck_patch_lv2_parameter_announcement)
    set(script cmake/Lv2ParameterAnnouncement.cmake)
    set(common TARGET juce_audio_plugin_client_LV2 ENTRY juce_audio_plugin_client_LV2.cpp
        CLIENT LV2/juce_LV2_Client.cpp SCRIPT ${script})

    # Every parameter is queued as if the plug-in had just set it; run() sends the queue.
    set(original [[
    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };
]])
    set(replacement [[
    // Helmdeck (cmake/Lv2ParameterAnnouncement.cmake): every parameter's value goes to the host
    // with the next block. Lock- and allocation-free, so run() may call it.
    void announceAllValues() noexcept
    {
        for (auto* param : legacyParameters)
            stateCache.setValueAndBits ((size_t) param->getParameterIndex(), param->getValue(), newClientValue);
    }

    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        WHAT "ParameterStorage's Options")

    # On instantiation: the defaults (Scale Class 1) rather than the host's zero.
    set(original [[
        processor->addListener (this);
        processor->setPlayHead (&playHead);
        prepare (sampleRate, (int) maxBlockSize);
    }
]])
    set(replacement [[
        processor->addListener (this);
        processor->setPlayHead (&playHead);
        prepare (sampleRate, (int) maxBlockSize);
        parameters.announceAllValues(); // Helmdeck (cmake/Lv2ParameterAnnouncement.cmake)
    }
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        WHAT "LV2PluginInstance's constructor")

    # After a restore, of a program or of a whole state.
    set(original [[
            processor->setCurrentProgram (programIndex);
            return LV2_STATE_SUCCESS;
]])
    set(replacement [[
            processor->setCurrentProgram (programIndex);
            parameters.announceAllValues(); // Helmdeck (cmake/Lv2ParameterAnnouncement.cmake)
            return LV2_STATE_SUCCESS;
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        WHAT "the program restore in retrieve")
    set(original [[
        processor->setStateInformation (block.getData(), (int) block.getSize());

        return LV2_STATE_SUCCESS;
]])
    set(replacement [[
        processor->setStateInformation (block.getData(), (int) block.getSize());
        parameters.announceAllValues(); // Helmdeck (cmake/Lv2ParameterAnnouncement.cmake)

        return LV2_STATE_SUCCESS;
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        WHAT "the state restore in retrieve")

    # A patch:Get from the host, whatever it names, is answered with every value.
    set(original [[
            patchSetHelper.processPatchSet (event, Callback { *this });
]])
    set(replacement [[
            patchSetHelper.processPatchSet (event, Callback { *this });

            // Helmdeck (cmake/Lv2ParameterAnnouncement.cmake)
            if ((event->body.type == mLV2_ATOM__Object || event->body.type == mLV2_ATOM__Blank)
                && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == mLV2_PATCH__Get)
                parameters.announceAllValues();
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        WHAT "the input events in run")
    set(original [[
    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)
]])
    set(replacement [[
    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)
    X (LV2_PATCH__Get)   // Helmdeck (cmake/Lv2ParameterAnnouncement.cmake)
    X (LV2_ATOM__Object)
    X (LV2_ATOM__Blank)
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        WHAT "LV2PluginInstance's URIDs")

    # No e-mail address: no foaf:mbox at all.
    set(original "              \"\\t\\tfoaf:mbox <\" JucePlugin_ManufacturerEmail \"> ;\\n\"\n")
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT ""
        WHAT "the maker's foaf:mbox in the plug-in's description")
endfunction()

helmdeck_patch_lv2_parameter_announcement()
