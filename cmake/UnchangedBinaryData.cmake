# juce_add_binary_data as JUCE defines it, with two differences for incremental builds:
# - JUCE rewrites the list of inputs on every configure, and the embedding step depends on that
#   list alone: a reconfigure re-embedded and recompiled everything that includes the data. An
#   unchanged list gets its old time back here, so a reconfigure does no work.
# - The embedding step depends on the embedded files too, so editing one re-embeds it without a
#   reconfigure.
function(helmdeck_add_binary_data target)
    cmake_parse_arguments(PARSE_ARGV 1 HELMDECK_ARG "" "" "SOURCES")
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode")
    set(list_file "${folder}/input_file_list")
    set(kept "${list_file}.kept")
    set(before "")
    if(EXISTS "${list_file}")
        file(READ "${list_file}" before)
        execute_process(COMMAND cp -p "${list_file}" "${kept}") # the copy keeps the list's time
    endif()
    juce_add_binary_data(${target} ${ARGN})
    file(READ "${list_file}" after)
    if(EXISTS "${kept}" AND before STREQUAL after)
        execute_process(COMMAND touch -r "${kept}" "${list_file}" RESULT_VARIABLE failed)
        if(failed)
            message(WARNING "could not keep the time of ${list_file}: a reconfigure re-embeds ${target}")
        endif()
    endif()
    file(REMOVE "${kept}")
    add_custom_command(OUTPUT "${folder}/BinaryData1.cpp" APPEND DEPENDS ${HELMDECK_ARG_SOURCES})
endfunction()
