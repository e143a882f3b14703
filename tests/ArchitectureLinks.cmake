# Checks ARCHITECTURE.md's table of folders and libraries against the link graph the build
# wrote (tests/CMakeLists.txt): cmake -DDOC=<ARCHITECTURE.md> -DGRAPH=<gs_link_graph.txt> -P <this>.
#
# The table's rules, as checked here:
# - every library of the build has a row, and every library a row names is built;
# - a library links directly only libraries of its own row, the ones its row names, and what
#   lies below those (what they may call, and so on down);
# - every library a row names by name (not a whole group such as `platform/`) is reached
#   through the library's links;
# - libraries link downwards: never a library of a later row.
# Each difference is one line naming the library and the link.

cmake_minimum_required(VERSION 3.25)

file(READ "${DOC}" text)
# Semicolons and brackets would split or join the lines of the list below.
string(REPLACE ";" "," text "${text}")
string(REPLACE "[" "(" text "${text}")
string(REPLACE "]" ")" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(errors "")
set(tableLibraries "")
set(platformLibraries "")
set(row 0)
set(inSection OFF)

# The backticked names of a table cell.
function(backticked cell out)
    string(REGEX MATCHALL "`[^`]+`" tokens "${cell}")
    string(REPLACE "`" "" tokens "${tokens}")
    set(${out} "${tokens}" PARENT_SCOPE)
endfunction()

foreach(line ${lines})
    if(line MATCHES "^## ")
        if(line STREQUAL "## Folders and libraries")
            set(inSection ON)
        else()
            set(inSection OFF)
        endif()
        continue()
    endif()
    if(NOT inSection OR NOT line MATCHES "^\\|")
        continue()
    endif()
    string(REPLACE "|" ";" cells "${line}")
    list(GET cells 2 libraryCell)
    list(GET cells 3 ownsCell)
    list(GET cells 4 mayCell)
    backticked("${libraryCell}" members)
    if(members STREQUAL "")
        continue()  # a row of programs, not of libraries
    endif()
    math(EXPR row "${row} + 1")
    if(members STREQUAL "gs_platform_<x>")
        # One row for the platform's libraries: the <x> are the names its second cell lists.
        backticked("${ownsCell}" names)
        set(members "")
        foreach(name ${names})
            list(APPEND members gs_platform_${name})
        endforeach()
        set(platformLibraries "${members}")
    endif()
    backticked("${mayCell}" named)
    foreach(member ${members})
        list(APPEND tableLibraries ${member})
        set(ROW_${member} ${row})
        set(ROWMATES_${member} "${members}")
        set(NAMED_${member} "${named}")
    endforeach()
endforeach()

if(tableLibraries STREQUAL "")
    message(FATAL_ERROR "ARCHITECTURE.md: no table of libraries under \"## Folders and libraries\"")
endif()

# What each row names, as libraries: `platform/` is the platform's every library (a group, which
# need not be linked whole), `platform/<x>` its library gs_platform_<x>.
foreach(library ${tableLibraries})
    set(MAY_${library} "${ROWMATES_${library}}")
    set(REQUIRED_${library} "")
    foreach(name ${NAMED_${library}})
        if(name STREQUAL "platform/")
            list(APPEND MAY_${library} ${platformLibraries})
            continue()
        endif()
        if(name MATCHES "^platform/(.+)$")
            set(name gs_platform_${CMAKE_MATCH_1})
        endif()
        if(NOT name IN_LIST tableLibraries)
            list(APPEND errors "${library}: its row names `${name}`, which is no library of the table")
            continue()
        endif()
        list(APPEND MAY_${library} ${name})
        list(APPEND REQUIRED_${library} ${name})
    endforeach()
endforeach()

# reach(<out> <prefix> <start...>): every name reached from the start names through the lists
# <prefix><name>, the start names included.
function(reach out prefix)
    set(reached "${ARGN}")
    set(queue "${ARGN}")
    while(queue)
        list(POP_FRONT queue next)
        foreach(below ${${prefix}${next}})
            if(NOT below IN_LIST reached)
                list(APPEND reached ${below})
                list(APPEND queue ${below})
            endif()
        endforeach()
    endwhile()
    set(${out} "${reached}" PARENT_SCOPE)
endfunction()

# What lies below what a row names: everything reached through the table's own rows.
foreach(library ${tableLibraries})
    reach(ALLOWED_${library} MAY_ ${MAY_${library}})
endforeach()

# The build's libraries and their direct links.
file(STRINGS "${GRAPH}" graphLines)
set(builtLibraries "")
foreach(line ${graphLines})
    string(REPLACE ":" ";" parts "${line}")
    list(GET parts 0 library)
    list(LENGTH parts count)
    set(links "")
    if(count GREATER 1)
        list(GET parts 1 links)
        string(STRIP "${links}" links)
        string(REPLACE " " ";" links "${links}")
    endif()
    list(APPEND builtLibraries ${library})
    set(LINKS_${library} "${links}")
endforeach()

foreach(library ${builtLibraries})
    if(NOT library IN_LIST tableLibraries)
        list(APPEND errors "${library}: built, but ARCHITECTURE.md's table has no row for it")
    endif()
endforeach()
foreach(library ${tableLibraries})
    if(NOT library IN_LIST builtLibraries)
        list(APPEND errors "${library}: in ARCHITECTURE.md's table, but the build makes no such library")
    endif()
endforeach()

foreach(library ${builtLibraries})
    if(NOT library IN_LIST tableLibraries)
        continue()
    endif()
    foreach(link ${LINKS_${library}})
        if(NOT link IN_LIST tableLibraries)
            continue()
        endif()
        if(NOT link IN_LIST ALLOWED_${library})
            list(APPEND errors "${library} links ${link}: the table neither names it in ${library}'s row nor puts it below one that row names")
        endif()
        if(ROW_${link} GREATER ROW_${library})
            list(APPEND errors "${library} links ${link}, whose row comes later in the table: libraries link downwards")
        endif()
    endforeach()
    # What the library reaches through its links.
    reach(linked LINKS_ ${LINKS_${library}})
    foreach(named ${REQUIRED_${library}})
        if(NOT named IN_LIST linked)
            list(APPEND errors "${library} does not link ${named}, which its row in the table names")
        endif()
    endforeach()
endforeach()

if(errors)
    list(JOIN errors "\n  " report)
    message(FATAL_ERROR "ARCHITECTURE.md's table of libraries differs from the build's links:\n  ${report}")
endif()
list(LENGTH tableLibraries checked)
message(STATUS "ARCHITECTURE.md's table agrees with the links of ${checked} libraries")
