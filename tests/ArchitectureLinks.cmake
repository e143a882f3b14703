# Checks ARCHITECTURE.md's table of folders and libraries against the link graph the build
# wrote (tests/CMakeLists.txt): cmake -DDOC=<ARCHITECTURE.md> -DGRAPH=<gs_link_graph.txt> -P <this>.
#
# The table's rules, as checked here:
# - every library of the build has a row, and every library a row names is built;
# - a library links directly only libraries of its own row, the ones its row names, and what
#   lies below those (what they may link, and so on down);
# - every library a row names by name (not a whole group such as `platform/`) is reached
#   through the library's links;
# - libraries link downwards: never a library of a later row, and no library reaches itself
#   through its links (a cycle, which two libraries of one row could close);
# - a library links directly only the third-party libraries its own row names (what lies below
#   grants none), and each one a row names is linked by one of the row's libraries.
# Each difference is one line naming the library and the link.

cmake_minimum_required(VERSION 3.25)

# The third-party libraries a row may name, each with the names the build links it by: an
# imported target, a plain library, or our own `gs_sqlite`, which picks the shared SQLite or
# the plug-in's private static copy. A link to anything else is named.
set(thirdPartyLinks
    "the C library=dl" "the C library=Threads::Threads"
    "Boost=Boost::filesystem" "fmt=fmt::fmt" "utf8proc=PkgConfig::UTF8PROC" "utf8-cpp=utf8cpp"
    "SQLite=gs_sqlite" "nlohmann-json=nlohmann_json::nlohmann_json" "msgpack-cxx=msgpackc-cxx"
    "libgig=PkgConfig::GIG" "libzip=PkgConfig::LIBZIP" "zlib=ZLIB::ZLIB" "libplist=PkgConfig::PLIST"
    "libpng=PNG::PNG" "FreeType=Freetype::Freetype" "HarfBuzz=PkgConfig::HARFBUZZ"
    "fontconfig=PkgConfig::FONTCONFIG" "lcms2=PkgConfig::LCMS2" "XCB=PkgConfig::XCB" "XCB=PkgConfig::XCB_XTEST")
# splitAtFirst(<text> <separator> <before> <after>): the text on either side of the separator's
# first place in it.
function(splitAtFirst text separator before after)
    string(FIND "${text}" "${separator}" at)
    string(SUBSTRING "${text}" 0 ${at} head)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${text}" ${at} -1 tail)
    set(${before} "${head}" PARENT_SCOPE)
    set(${after} "${tail}" PARENT_SCOPE)
endfunction()

set(thirdPartyNames "")
foreach(pair ${thirdPartyLinks})
    splitAtFirst("${pair}" "=" name link)
    set("THIRD_PARTY_${link}" "${name}")
    list(APPEND thirdPartyNames "${name}")
endforeach()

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
    list(GET cells 5 thirdPartyCell)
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
    string(STRIP "${libraryCell}" ROWCELL_${row})
    backticked("${mayCell}" named)
    # The third-party cell: names apart by commas, a note in brackets beside one, "—" for none.
    string(REGEX REPLACE "\\([^)]*\\)" "" thirdPartyCell "${thirdPartyCell}")
    string(REPLACE "," ";" thirdPartyCell "${thirdPartyCell}")
    set(thirdParty "")
    foreach(name ${thirdPartyCell})
        string(STRIP "${name}" name)
        if(name STREQUAL "" OR name STREQUAL "—")
            continue()
        endif()
        if(name IN_LIST thirdPartyNames)
            list(APPEND thirdParty "${name}")
        else()
            list(APPEND errors "the row of ${ROWCELL_${row}} names the third-party library \"${name}\", which this check does not know (its list above)")
        endif()
    endforeach()
    set(THIRD_PARTY_OF_ROW_${row} "${thirdParty}")
    set(THIRD_PARTY_LINKED_${row} "")
    foreach(member ${members})
        list(APPEND tableLibraries ${member})
        set(ROW_${member} ${row})
        set(ROWMATES_${member} "${members}")
        set(NAMED_${member} "${named}")
    endforeach()
endforeach()

set(rowCount ${row})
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

# The build's libraries and their direct links, ours and third-party.
file(STRINGS "${GRAPH}" graphLines)
set(builtLibraries "")
foreach(line ${graphLines})
    # "<library>: <link> <link> …"; a third-party link may hold "::" itself.
    splitAtFirst("${line}" ":" library links)
    string(STRIP "${links}" links)
    string(REPLACE " " ";" links "${links}")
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
    set(libraryRow ${ROW_${library}})
    foreach(link ${LINKS_${library}})
        if(link IN_LIST builtLibraries OR link IN_LIST tableLibraries)
            if(NOT link IN_LIST tableLibraries)
                continue()  # named above: built without a row
            endif()
            if(NOT link IN_LIST ALLOWED_${library})
                list(APPEND errors "${library} links ${link}: the table neither names it in ${library}'s row nor puts it below one that row names")
            endif()
            if(ROW_${link} GREATER ROW_${library})
                list(APPEND errors "${library} links ${link}, whose row comes later in the table: libraries link downwards")
            endif()
            # Between rows the rule above rules out a cycle; within one, only this does.
            if(link IN_LIST ROWMATES_${library})
                reach(back LINKS_ ${link})
                if(library IN_LIST back)
                    list(APPEND errors "${library} links ${link}, which reaches ${library} again through its links: a cycle")
                endif()
            endif()
        elseif(NOT DEFINED "THIRD_PARTY_${link}")
            list(APPEND errors "${library} links ${link}, which is neither a library of the table nor a third-party library this check knows")
        else()
            set(name "${THIRD_PARTY_${link}}")
            if(name IN_LIST THIRD_PARTY_OF_ROW_${libraryRow})
                list(APPEND THIRD_PARTY_LINKED_${libraryRow} "${name}")
            else()
                list(APPEND errors "${library} links ${link} (${name}), which its row in the table does not name among its third-party libraries")
            endif()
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

foreach(row RANGE 1 ${rowCount})
    foreach(name ${THIRD_PARTY_OF_ROW_${row}})
        if(NOT name IN_LIST THIRD_PARTY_LINKED_${row})
            list(APPEND errors "the row of ${ROWCELL_${row}} names the third-party library \"${name}\", which none of its libraries links")
        endif()
    endforeach()
endforeach()

if(errors)
    list(JOIN errors "\n  " report)
    message(FATAL_ERROR "ARCHITECTURE.md's table of libraries differs from the build's links:\n  ${report}")
endif()
list(LENGTH tableLibraries checked)
message(STATUS "ARCHITECTURE.md's table agrees with the links of ${checked} libraries")
