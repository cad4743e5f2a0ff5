# Run by CPack before it makes the package: strips every shared object in the staging folder.
find_program(HELMDECK_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE modules "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.so")
foreach(module IN LISTS modules)
    execute_process(COMMAND ${HELMDECK_STRIP} --strip-unneeded "${module}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "strip failed on ${module}")
    endif()
endforeach()
