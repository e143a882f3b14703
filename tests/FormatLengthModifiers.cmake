# Finds formats with a C length modifier (%zu, %ld, %lld, %hd, %jd, ...) outside the C library's
# printf family: cmake -DROOT=<source root> -DBUILD=<build folder> -P <this>.
#
# The framework's printf dialect, the log's included, has no length modifiers: the log drops
# "%zu" with the number it stood for, and the formatter prints "zu" and takes the number for the
# next conversion. Code passes it 32-bit numbers, and larger ones as text (fmt). Only the formats
# of the C library's own calls (std::printf, std::fprintf, std::snprintf, ...) may carry one; any
# other is named with its file and line. The tests are left out: the dialect's own tests give it
# these forms on purpose.

cmake_minimum_required(VERSION 3.25)

# Inside a string literal: after a double quote on the same line; "%%" is a plain percent sign.
set(modifier "\"[^\"]*%[-+#0-9.]*(hh|h|ll|l|j|z|t|L|q)[diouxXfFeEgGaAcspn]")
# A call of the C library's printf family up to the end of its format's (first) literal.
set(cLibraryFormat "(^|[^A-Za-z0-9_:])std::v?(s|sn|f)?printf\\([^\"]*\"([^\"\\\\]|\\\\.)*\"")

file(GLOB folders LIST_DIRECTORIES true "${ROOT}/*")
set(sources "")
foreach(folder ${folders})
    get_filename_component(name "${folder}" NAME)
    if(NOT IS_DIRECTORY "${folder}" OR name STREQUAL "tests" OR name MATCHES "^(\\.|build)")
        continue()
    endif()
    file(GLOB_RECURSE found "${folder}/*.cpp" "${folder}/*.h" "${folder}/*.c" "${folder}/*.mm")
    list(APPEND sources ${found})
endforeach()
file(GLOB topLevel "${ROOT}/*.cpp" "${ROOT}/*.h")
list(APPEND sources ${topLevel})

set(errors "")
foreach(source ${sources})
    if(DEFINED BUILD AND source MATCHES "^${BUILD}/")
        continue()
    endif()
    file(STRINGS "${source}" lines REGEX "${modifier}")
    foreach(line ${lines})
        string(REPLACE "%%" "" plain "${line}")
        string(REGEX REPLACE "${cLibraryFormat}" "" plain "${plain}")
        if(plain MATCHES "${modifier}")
            file(RELATIVE_PATH shown "${ROOT}" "${source}")
            string(STRIP "${line}" line)
            string(APPEND errors "${shown}: ${line}\n")
        endif()
    endforeach()
endforeach()

if(NOT errors STREQUAL "")
    message(FATAL_ERROR "Formats with a length modifier the framework's printf does not know:\n${errors}")
endif()
