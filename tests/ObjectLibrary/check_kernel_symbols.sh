#!/usr/bin/env bash
# The AVX2 kernel's object file gives the linker nothing but its kernel table: every function
# compiled there for AVX2 is local, so no baseline caller can ever be linked to one (an inline
# or template function emitted there would be a weak global symbol), and it needs no code of
# other files but the C library's. The sanitizer's own bookkeeping symbols are left aside, and so
# are type descriptors (_ZTI/_ZTS, which clang's undefined-behaviour checks emit for function
# types): they are data the same in every file, never code.
#
# usage: check_kernel_symbols.sh <object files>
set -u
status=0
for object in "$@"; do
    defined="$(nm --defined-only --format=posix "$object" | awk '$2 ~ /^[A-Z]$/ && $1 !~ /^__(odr_)?asan/ && $1 !~ /^_ZT[IS]/ {print $1 " " $2}')" ||
        { echo "FAILED: nm $object"; exit 1; }
    if [ "$defined" != "kDelayNetAvx2Kernel D" ] && [ "$defined" != "kDelayNetAvx2Kernel R" ]; then
        echo "FAILED: $object defines more than its kernel table:"
        echo "$defined"
        status=1
    fi
done
[ $status -eq 0 ] && echo "PASSED: only the kernel table is visible"
exit $status
