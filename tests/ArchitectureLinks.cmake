# Checks ARCHITECTURE.md's table of folders and libraries against the links the build declares
# (tests/CMakeLists.txt writes them): cmake -DDOC=<ARCHITECTURE.md> -DGRAPH=<gs_link_graph.cmake>
# -P <this>.
#
# The table's rules, as checked here:
# - every library of the build, object and interface libraries included, has a row, and every
#   library a row names is built;
# - a library links directly only libraries of its own row, the ones its row names, and what
#   lies below those (what they may link, and so on down);
# - every library a row names by name (not a whole group such as `platform/`) is reached
#   through the library's links; an object library, a few of its row's sources built apart,
#   links only what those need;
# - libraries link downwards: never a library of a later row, and no library reaches itself
#   through its links (a cycle, which two libraries of one row could close);
# - a library links directly only the third-party libraries its own row names (what lies below
#   grants none), and each one a row names is linked by one of the row's libraries.
# A link is whatever a generator expression may yield, under any condition: a target, a plain
# library name, a -l flag or a library file's path, the last three placed by the library's
# name. Of the library's link options, and of a flag among its links, only what they hand the
# linker to link counts: a -l flag however it is spelt, a library file's path. Each difference
# is one line naming the library and the link; a link this check cannot place is named as it
# was written.
#
# The graph is a CMake file of libraryLinks(<library> <type> <declared links> [<link options>])
# lines. A fixture adds expectError(<line>) lines: the check then passes when it finds exactly
# those differences.

cmake_minimum_required(VERSION 3.25)

# The third-party libraries a row may name, each with the names the build links it by: an
# imported target, the plain name the linker knows it by (also inside a -l flag or a file name
# such as libsqlite3.so), or our own `gs_sqlite`, which picks the shared SQLite or the plug-in's
# private static copy. A link to anything else is named.
set(thirdPartyLinks
    "the C library=dl" "the C library=m" "the C library=pthread" "the C library=rt"
    "the C library=Threads::Threads"
    "Boost=Boost::filesystem" "Boost=boost_filesystem" "fmt=fmt::fmt" "fmt=fmt"
    "utf8proc=PkgConfig::UTF8PROC" "utf8proc=utf8proc" "utf8-cpp=utf8cpp"
    "SQLite=gs_sqlite" "SQLite=sqlite3" "nlohmann-json=nlohmann_json::nlohmann_json"
    "msgpack-cxx=msgpackc-cxx" "libgig=PkgConfig::GIG" "libgig=gig"
    "libzip=PkgConfig::LIBZIP" "libzip=zip" "zlib=ZLIB::ZLIB" "zlib=z"
    "libplist=PkgConfig::PLIST" "libplist=plist-2.0" "libpng=PNG::PNG" "libpng=png16"
    "FreeType=Freetype::Freetype" "FreeType=freetype" "HarfBuzz=PkgConfig::HARFBUZZ"
    "HarfBuzz=harfbuzz" "fontconfig=PkgConfig::FONTCONFIG" "fontconfig=fontconfig"
    "lcms2=PkgConfig::LCMS2" "lcms2=lcms2" "XCB=PkgConfig::XCB" "XCB=xcb"
    "XCB=PkgConfig::XCB_XTEST" "XCB=xcb-xtest")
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

# restoreWritten(<text> <out>): the text with each mark of an expression read below put back
# as it was written.
function(restoreWritten text out)
    string(REGEX MATCHALL "{genex[0-9]+}" marks "${text}")
    foreach(mark ${marks})
        string(REPLACE "${mark}" "${WRITTEN_${mark}}" text "${text}")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# linksOfValues(<values> <out>): the links a list of values yields: an expression's links for its
# mark, the value itself for a plain one, and as written for a value that joins text to an
# expression (such as lib$<CONFIG>.a), which places as nothing.
function(linksOfValues values out)
    set(links "")
    foreach(value ${values})
        string(STRIP "${value}" value)
        if(value MATCHES "^{genex[0-9]+}$")
            list(APPEND links ${LINKS_OF_${value}})
        elseif(value MATCHES "{genex")
            restoreWritten("${value}" written)
            string(REPLACE ";" "," written "${written}")
            list(APPEND links "${written}")
        elseif(NOT value STREQUAL "")
            list(APPEND links "${value}")
        endif()
    endforeach()
    set(${out} "${links}" PARENT_SCOPE)
endfunction()

# declaredLinks(<declared> <out>): every link a LINK_LIBRARIES value may yield (and every
# option a LINK_OPTIONS value may). Generator expressions are read innermost first, each
# replaced by a mark that stands for its links: those of its value for a condition
# ($<$<CONFIG:Release>:…>, whatever the condition) and for $<LINK_ONLY:…>, $<BUILD_INTERFACE:…>
# and its kin, the libraries of $<LINK_LIBRARY:…> and $<LINK_GROUP:…>, both branches of
# $<IF:…>. Any other expression in a link's place yields no library by name (a property, a
# path made of parts) and is one link as written.
function(declaredLinks declared out)
    set(count 0)
    while(declared MATCHES "\\$<([^<>]*)>")
        set(expression "${CMAKE_MATCH_0}")
        set(inner "${CMAKE_MATCH_1}")
        set(mark "{genex${count}}")
        math(EXPR count "${count} + 1")
        restoreWritten("${expression}" written)
        set(head "${inner}")
        set(values "")
        string(FIND "${inner}" ":" colon)
        if(NOT colon EQUAL -1)
            splitAtFirst("${inner}" ":" head values)
        endif()
        if(head MATCHES "^(LINK_LIBRARY|LINK_GROUP|IF)$")
            # The first argument is a feature or a condition; the rest are links.
            string(FIND "${values}" "," comma)
            if(comma EQUAL -1)
                set(values "")
            else()
                splitAtFirst("${values}" "," featureOrCondition values)
            endif()
            string(REPLACE "," ";" values "${values}")
            linksOfValues("${values}" links)
        elseif(head MATCHES "^(0|1|{genex[0-9]+})$"
               OR head MATCHES "^(LINK_ONLY|BUILD_INTERFACE|BUILD_LOCAL_INTERFACE|INSTALL_INTERFACE)$")
            linksOfValues("${values}" links)
        else()
            string(REPLACE ";" "," links "${written}")
        endif()
        set(WRITTEN_${mark} "${written}")
        set(LINKS_OF_${mark} "${links}")
        string(REPLACE "${expression}" "${mark}" declared "${declared}")
    endwhile()
    linksOfValues("${declared}" links)
    list(REMOVE_DUPLICATES links)
    set(${out} "${links}" PARENT_SCOPE)
endfunction()

# The linker's options whose argument, the next word, is a file or a folder (without their
# leading dashes): that word may look like a library's file (--exclude-libs libsqlite3.a,
# -soname libfoo.so.1) but links nothing.
set(linkerOptionsWithArgument
    o output h soname rpath rpath-link R just-symbols L library-path T script version-script
    dynamic-list Map exclude-libs out-implib dependency-file plugin sysroot)

# optionLinks(<options> <out>): the links that link options (values as declaredLinks reads them)
# hand the linker: a -l flag (-lsqlite3, -l sqlite3, --library=sqlite3, -l:libsqlite3.a) given
# to the compiler or passed on by -Wl, -Xlinker, LINKER: or SHELL:, and a library file's path,
# each as the linker takes it. A word in a link's place that holds an expression declaredLinks
# could not read is one link as written. Every other option (-fsanitize=…, -pthread,
# -Wl,--version-script=…) links nothing.
function(optionLinks options out)
    # The words the linker is given, in order. The compiler's own options stay among them: they
    # begin with "-", and the loop below passes over them as over the linker's.
    set(words "")
    foreach(option ${options})
        string(REPLACE "$<COMMA>" "," option "${option}")
        if(option MATCHES "^LINKER:SHELL:(.*)$" OR option MATCHES "^SHELL:(.*)$")
            string(REGEX REPLACE " +" ";" option "${CMAKE_MATCH_1}")
        elseif(option MATCHES "^LINKER:(.*)$")
            string(REPLACE "," ";" option "${CMAKE_MATCH_1}")
        endif()
        foreach(word ${option})
            if(word MATCHES "^-Wl,(.*)$")
                string(REPLACE "," ";" word "${CMAKE_MATCH_1}")
            elseif(word STREQUAL "-Xlinker")
                continue()
            endif()
            list(APPEND words ${word})
        endforeach()
    endforeach()
    set(links "")
    set(next "")  # what the word before makes of this one: a library's name or its argument
    foreach(word ${words})
        if(next STREQUAL "name")
            list(APPEND links "-l${word}")
            set(next "")
        elseif(next STREQUAL "argument")
            set(next "")
        elseif(word MATCHES "^(-l|--library)$")
            set(next "name")
        elseif(word MATCHES "^--library=(.+)$")
            list(APPEND links "-l${CMAKE_MATCH_1}")
        elseif(word MATCHES "^-l.")
            list(APPEND links "${word}")
        elseif(word MATCHES "^--?(.+)$")
            if(CMAKE_MATCH_1 IN_LIST linkerOptionsWithArgument)
                set(next "argument")
            endif()
        elseif(word MATCHES "\\$<" OR word MATCHES "\\.(a|so)(\\.[0-9]+)*$")
            list(APPEND links "${word}")
        endif()
    endforeach()
    set(${out} "${links}" PARENT_SCOPE)
endfunction()

# The build's libraries with the links they declare (read from the graph below).
set(builtLibraries "")
set(expectedErrors "")
function(libraryLinks library type declared)
    # A library that stands for a third-party one (gs_sqlite) is that library: it needs no row.
    if(DEFINED "THIRD_PARTY_${library}")
        return()
    endif()
    declaredLinks("${declared}" links)
    # CMake hands the linker a link that begins with "-", a -l flag aside, as a flag: it links
    # what it would as a link option.
    set(options "")
    foreach(link ${links})
        if(link MATCHES "^-" AND NOT link MATCHES "^-l")
            list(APPEND options "${link}")
            list(REMOVE_ITEM links "${link}")
        endif()
    endforeach()
    declaredLinks("${ARGN}" declaredOptions)
    optionLinks("${options};${declaredOptions}" linksOfOptions)
    list(APPEND links ${linksOfOptions})
    list(REMOVE_DUPLICATES links)
    set(builtLibraries ${builtLibraries} ${library} PARENT_SCOPE)
    set(TYPE_${library} ${type} PARENT_SCOPE)
    set(LINKS_${library} "${links}" PARENT_SCOPE)
endfunction()
function(expectError line)
    set(expectedErrors ${expectedErrors} "${line}" PARENT_SCOPE)
endfunction()
include("${GRAPH}")

# placeLink(<link> <out>): the third-party library a link that is none of ours stands for, by
# its name, its -l flag or its file's name (also in -l:<file>); empty where it stands for none
# this check knows.
function(placeLink link out)
    if(link MATCHES "^-l:(.+)$")
        set(link "${CMAKE_MATCH_1}")
    endif()
    set(name "${link}")
    if(link MATCHES "^-l(.+)$")
        set(name "${CMAKE_MATCH_1}")
    elseif(link MATCHES "(^|/)lib([^/]+)\\.(a|so)(\\.[0-9]+)*$")
        set(name "${CMAKE_MATCH_2}")
    endif()
    set(${out} "" PARENT_SCOPE)
    if(DEFINED "THIRD_PARTY_${name}")
        set(${out} "${THIRD_PARTY_${name}}" PARENT_SCOPE)
    endif()
endfunction()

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

# Each library's links to libraries of the build, through which the rules below reach.
foreach(library ${builtLibraries})
    set(OURS_${library} "")
    foreach(link ${LINKS_${library}})
        if(link IN_LIST builtLibraries OR link IN_LIST tableLibraries)
            list(APPEND OURS_${library} "${link}")
        endif()
    endforeach()
endforeach()

foreach(library ${builtLibraries})
    if(NOT library IN_LIST tableLibraries)
        continue()
    endif()
    set(libraryRow ${ROW_${library}})
    foreach(link ${LINKS_${library}})
        if(link IN_LIST OURS_${library})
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
                reach(back OURS_ ${link})
                if(library IN_LIST back)
                    list(APPEND errors "${library} links ${link}, which reaches ${library} again through its links: a cycle")
                endif()
            endif()
            continue()
        endif()
        placeLink("${link}" name)
        if(name STREQUAL "")
            list(APPEND errors "${library} links ${link}, which is neither a library of the table nor a third-party library this check knows")
        elseif(name IN_LIST THIRD_PARTY_OF_ROW_${libraryRow})
            list(APPEND THIRD_PARTY_LINKED_${libraryRow} "${name}")
        else()
            list(APPEND errors "${library} links ${link} (${name}), which its row in the table does not name among its third-party libraries")
        endif()
    endforeach()
    if(TYPE_${library} STREQUAL "OBJECT_LIBRARY")
        continue()
    endif()
    # What the library reaches through its links.
    reach(linked OURS_ ${OURS_${library}})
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

if(expectedErrors)
    # A fixture: the check passes when it names exactly the differences the fixture expects.
    set(unnamed "${expectedErrors}")
    list(REMOVE_ITEM unnamed ${errors})
    set(unexpected "${errors}")
    list(REMOVE_ITEM unexpected ${expectedErrors})
    if(unnamed OR unexpected)
        list(JOIN unnamed "\n    " unnamed)
        list(JOIN unexpected "\n    " unexpected)
        message(FATAL_ERROR "The check named other differences than ${GRAPH} expects:\n"
                            "  not named:\n    ${unnamed}\n  not expected:\n    ${unexpected}")
    endif()
    list(LENGTH expectedErrors named)
    message(STATUS "The check names each of the ${named} differences ${GRAPH} expects")
    return()
endif()
if(errors)
    list(JOIN errors "\n  " report)
    message(FATAL_ERROR "ARCHITECTURE.md's table of libraries differs from the build's links:\n  ${report}")
endif()
list(LENGTH tableLibraries checked)
message(STATUS "ARCHITECTURE.md's table agrees with the links of ${checked} libraries")
