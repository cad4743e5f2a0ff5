# The build stamp the page shows beside the version: the checked-out commit's date and short
# hash, read from git at configure time. A reconfigure on the same commit writes the same text,
# and configure_file leaves an unchanged generated/BuildInfo.h untouched, so nothing recompiles;
# a new commit or checkout moves git's HEAD log, which reconfigures and restamps the build.
# Without git (a source tarball) the stamp is the configure day (or SOURCE_DATE_EPOCH's).
find_package(Git QUIET)
set(HELMDECK_BUILD_STAMP "")
if(GIT_FOUND)
    execute_process(
        COMMAND ${GIT_EXECUTABLE} log -1 "--format=%cd %h" "--date=format:%b %d %Y %H:%M:%S"
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE HELMDECK_BUILD_STAMP
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE helmdeck_git_failed)
    if(helmdeck_git_failed)
        set(HELMDECK_BUILD_STAMP "")
    else()
        # HEAD's log grows on every commit, checkout and reset; HEAD itself covers a checkout
        # with no reflog.
        foreach(helmdeck_git_file logs/HEAD HEAD)
            execute_process(
                COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${helmdeck_git_file}
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE helmdeck_git_path
                OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
            if(helmdeck_git_path AND EXISTS "${helmdeck_git_path}")
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${helmdeck_git_path}")
            endif()
        endforeach()
    endif()
endif()
if(HELMDECK_BUILD_STAMP STREQUAL "")
    string(TIMESTAMP HELMDECK_BUILD_STAMP "%b %d %Y")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)
