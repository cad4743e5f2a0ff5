# Makes the plug-in's table of page messages and the page scripts' handler list from the one
# table, webview/PageMessages.json. Run at build time:
#   cmake -DTABLE=<json> -DHEADER=<out .h> -DSCRIPTS=<in.js|...> -DSCRIPT_DIR=<out folder> -P PageMessageTable.cmake
# A script's "[/* @postingTypes@ */]" becomes the array of the types that get a handler. A table
# that breaks its own rules stops the build, naming the message.

cmake_minimum_required(VERSION 3.22)

# Writes a file only when its text changes, so that what depends on it is not made again.
function(write_if_changed path text)
    file(WRITE "${path}.new" "${text}")
    configure_file("${path}.new" "${path}" COPYONLY)
    file(REMOVE "${path}.new")
endfunction()

file(READ "${TABLE}" table)
string(JSON count LENGTH "${table}" messages)
math(EXPR last "${count} - 1")

# A field of message i, or the default when the message leaves it out.
function(message_field out i field default)
    string(JSON value ERROR_VARIABLE missing GET "${table}" messages ${i} ${field})
    if(missing)
        set(value "${default}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(payload_kinds "text" "json" "stored json" "empty")
set(posters "init script" "web midi" "watcher" "web app")
set(names "")
set(slot_enum "")
set(slot_rows "")
set(rule_rows "")
set(own_names "")
set(handled "")
set(slots 0)
foreach(i RANGE ${last})
    message_field(name ${i} name "")
    message_field(payload ${i} payload "")
    message_field(posted_by ${i} postedBy "")
    message_field(handler ${i} handler ON)
    message_field(slot ${i} slot ON)
    message_field(kept ${i} keptWhenEmpty OFF)
    message_field(answered ${i} answeredAtAnySize OFF)
    string(JSON events ERROR_VARIABLE no_events LENGTH "${table}" messages ${i} pageEvents)

    if(NOT name MATCHES "^[a-z][A-Za-z]*$")
        message(FATAL_ERROR "${TABLE}: message ${i} has no usable name: '${name}'")
    endif()
    if(name IN_LIST names)
        message(FATAL_ERROR "${TABLE}: '${name}' stands twice")
    endif()
    list(APPEND names ${name})
    if(NOT payload IN_LIST payload_kinds)
        message(FATAL_ERROR "${TABLE}: '${name}' has payload '${payload}', not one of ${payload_kinds}")
    endif()
    if(NOT posted_by IN_LIST posters)
        message(FATAL_ERROR "${TABLE}: '${name}' is posted by '${posted_by}', not one of ${posters}")
    endif()
    if(posted_by STREQUAL "watcher" AND (no_events OR events EQUAL 0))
        message(FATAL_ERROR "${TABLE}: '${name}' is posted by a watcher but names no page event")
    endif()
    if(NOT posted_by STREQUAL "watcher" AND NOT no_events)
        message(FATAL_ERROR "${TABLE}: '${name}' names page events but no watcher posts it")
    endif()

    if(payload STREQUAL "text")
        set(kind text)
    elseif(payload STREQUAL "json")
        set(kind json)
    elseif(payload STREQUAL "stored json")
        set(kind storedJson)
    else()
        set(kind empty)
    endif()
    if(kept)
        set(kept_text true)
    else()
        set(kept_text false)
    endif()
    if(answered)
        set(answered_text true)
    else()
        set(answered_text false)
    endif()
    string(APPEND rule_rows "    {\"${name}\", PagePayload::${kind}, ${kept_text}, ${answered_text}},\n")

    if(slot)
        string(APPEND slot_enum "    ${name},\n")
        string(APPEND slot_rows "    {PageMessage::${name}, \"${name}\"},\n")
        math(EXPR slots "${slots} + 1")
    else()
        string(APPEND own_names "inline constexpr const char* ${name}MessageName = \"${name}\";\n")
    endif()
    if(handler)
        string(APPEND handled "        '${name}',\n")
    endif()
endforeach()

file(RELATIVE_PATH table_name "${CMAKE_CURRENT_LIST_DIR}/.." "${TABLE}")
set(header "#pragma once

// Made by the build (cmake/PageMessageTable.cmake) from ${table_name}: change the table.

#include <array>

// The messages with a slot in the web view handle, in the table's order.
enum class PageMessage
{
${slot_enum}};

struct PageMessageType
{
    PageMessage message;
    const char* name; // the envelope's \"type\"
};

// In slot order: a message's position here is the index of its slot.
inline constexpr std::array<PageMessageType, ${slots}> pageMessageTypes{{
${slot_rows}}};

// The dispatcher's own messages, which have no slot.
${own_names}
// What a payload is: a text, JSON parsed into lists and chords, JSON stored as it is, or nothing.
enum class PagePayload
{
    text,
    json,
    storedJson,
    empty,
};

struct PageMessageRules
{
    const char* name;
    PagePayload payload;
    bool keptWhenEmpty;     // an empty payload means something; otherwise it is dropped
    bool answeredAtAnySize; // reaches its bridge whatever its size: the bridge answers the page
};

// Every message the plug-in handles, in the table's order.
inline constexpr std::array<PageMessageRules, ${count}> pageMessageRules{{
${rule_rows}}};
")
write_if_changed("${HEADER}" "${header}")

string(REGEX REPLACE ",\n$" ",\n    ]" handled_list "[\n${handled}")
string(REPLACE "|" ";" SCRIPTS "${SCRIPTS}")
foreach(script ${SCRIPTS})
    file(READ "${script}" text)
    string(FIND "${text}" "[/* @postingTypes@ */]" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${script} has no [/* @postingTypes@ */] for the handler list")
    endif()
    string(REPLACE "[/* @postingTypes@ */]" "${handled_list}" text "${text}")
    get_filename_component(script_name "${script}" NAME)
    write_if_changed("${SCRIPT_DIR}/${script_name}" "${text}")
endforeach()
