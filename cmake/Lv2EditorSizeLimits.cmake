# JUCE 7.0.5's LV2 editor window tells the host nothing of the editor's size limits: its window
# is made fixed-size, then every resize replaces the window's size hints with the size alone.
# Hosts that embed it through suil (Ardour, jalv.gtk3, jalv.qt5) then take the opening size as
# the smallest. The LV2 plug-in is built from a copy of the wrapper whose editor window carries
# the editor's minimum and maximum in its size hints from the moment the host gets it, and again
# after each time JUCE rewrites them (every move or resize of the window, and its first paint).
# A host that makes the window smaller than the minimum all the same gets an editor of that size
# (the page then scrolls) instead of a minimum-sized one it cuts off.

include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuceClientFile.cmake)

function(helmdeck_patch_lv2_editor_size_limits)
    set(common TARGET juce_audio_plugin_client_LV2 ENTRY juce_audio_plugin_client_LV2.cpp
        CLIENT LV2/juce_LV2_Client.cpp SCRIPT cmake/Lv2EditorSizeLimits.cmake)

    # Once the window exists, and again once showing and sizing it have replaced the hints.
    set(original [[
        *widget = getWindowHandle();

        setVisible (true);

        editor->setScaleFactor (getScaleFactor());
        requestResize();
    }
]])
    set(replacement [[
        *widget = getWindowHandle();
        tellHostTheSizeLimits(); // Helmdeck (cmake/Lv2EditorSizeLimits.cmake)

        setVisible (true);

        editor->setScaleFactor (getScaleFactor());
        requestResize();
        tellHostTheSizeLimits(); // Helmdeck (cmake/Lv2EditorSizeLimits.cmake)
    }
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        HEADER webview/X11Embedding.h WHAT "the editor window handed to the host")

    set(original [[
            const auto localArea = editor->getLocalArea (this, getLocalBounds());
            editor->setBoundsConstrained ({ localArea.getWidth(), localArea.getHeight() });
        }
    }
]])
    set(replacement [[
            // Helmdeck (cmake/Lv2EditorSizeLimits.cmake): a host that goes below the minimum
            // anyway gets an editor of its size, whose page scrolls, rather than one it cuts off.
            const auto localArea = editor->getLocalArea (this, getLocalBounds());
            auto* limits = editor->getConstrainer();
            editor->setBounds (0, 0,
                               limits != nullptr ? jmin (localArea.getWidth(), limits->getMaximumWidth()) : localArea.getWidth(),
                               limits != nullptr ? jmin (localArea.getHeight(), limits->getMaximumHeight()) : localArea.getHeight());
        }

        tellHostTheSizeLimits(); // Helmdeck (cmake/Lv2EditorSizeLimits.cmake)
    }
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        WHAT "the editor window's resized")

    set(original [[
    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
]])
    set(replacement [[
    // Helmdeck (cmake/Lv2EditorSizeLimits.cmake): JUCE has just replaced the hints with the
    // window's position and size (it does on every move or resize).
    void moved() override { tellHostTheSizeLimits(); }

    // The first paint sets the window's bounds once more (see LinuxRepaintManager), without a
    // move or resize; later paints leave the hints alone.
    void paintOverChildren (Graphics&) override
    {
        if (std::exchange (paintedOnce, true))
            return;

        tellHostTheSizeLimits();
    }

    void tellHostTheSizeLimits()
    {
        if (editor == nullptr || getPeer() == nullptr)
            return;

        // Our hints go on a connection of our own: a round trip on JUCE's (the pointer query)
        // first makes the server take JUCE's buffered requests, hints among them, before ours.
        Desktop::getMousePosition();

        if (auto* limits = editor->getConstrainer())
            sizeLimits.setSizeLimits ((unsigned long) getWindowHandle(),
                                      limits->getMinimumWidth(), limits->getMinimumHeight(),
                                      limits->getMaximumWidth(), limits->getMaximumHeight());
    }

    X11Embedding sizeLimits;
    bool paintedOnce = false;
    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
]])
    helmdeck_patch_juce_client_file(${common} ORIGINAL "${original}" REPLACEMENT "${replacement}"
        WHAT "the editor window's members")
endfunction()

helmdeck_patch_lv2_editor_size_limits()
