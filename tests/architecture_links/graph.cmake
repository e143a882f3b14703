# The links of tests/architecture_links/table.md's libraries, one kind of link each, with what
# the check must name of them (tests/ArchitectureLinks.cmake).

# A path to SQLite's file, which low's row names: placed, and so not named.
libraryLinks(low STATIC_LIBRARY [==[$<LINK_ONLY:/usr/lib/x86_64-linux-gnu/libsqlite3.so.0>]==])

# An object library's links are read like any other's.
libraryLinks(low_objects OBJECT_LIBRARY [==[$<LINK_ONLY:high>]==])
expectError("low_objects links high: the table neither names it in low_objects's row nor puts it below one that row names")
expectError("low_objects links high, whose row comes later in the table: libraries link downwards")

# An interface library's link options are read like any other's.
libraryLinks(low_usage INTERFACE_LIBRARY [==[]==] [==[$<BUILD_INTERFACE:-Wl,-lxcb>]==])
expectError("low_usage links -lxcb (XCB), which its row in the table does not name among its third-party libraries")

# A third-party library by its plain name, by a flag under a condition and by its file's path,
# in both branches of a choice; a flag and an expression the check cannot place; an ordinary
# flag, which links nothing. Its link options link by a -l flag in each spelling and by a file.
libraryLinks(high STATIC_LIBRARY [==[
    low;
    $<LINK_ONLY:sqlite3>;
    $<$<CONFIG:Release>:-lsqlite3>;
    $<BUILD_INTERFACE:/usr/lib/x86_64-linux-gnu/libz.a>;
    $<IF:$<BOOL:0>,-lfoo,libxcb.so>;
    $<TARGET_PROPERTY:low,NAME>;
    -Wl,--no-undefined
]==] [==[
    $<$<CONFIG:Release>:-lpng16>;
    -Wl,--as-needed,-lfreetype;
    LINKER:-l:libfontconfig.a;
    SHELL:-Xlinker -l -Xlinker lcms2;
    -Wl,--whole-archive,/usr/lib/x86_64-linux-gnu/libharfbuzz.a,--no-whole-archive
]==])
expectError("high links sqlite3 (SQLite), which its row in the table does not name among its third-party libraries")
expectError("high links -lsqlite3 (SQLite), which its row in the table does not name among its third-party libraries")
expectError("high links /usr/lib/x86_64-linux-gnu/libz.a (zlib), which its row in the table does not name among its third-party libraries")
expectError("high links libxcb.so (XCB), which its row in the table does not name among its third-party libraries")
expectError("high links -lfoo, which is neither a library of the table nor a third-party library this check knows")
expectError("high links $<TARGET_PROPERTY:low,NAME>, which is neither a library of the table nor a third-party library this check knows")
expectError("high links -lpng16 (libpng), which its row in the table does not name among its third-party libraries")
expectError("high links -lfreetype (FreeType), which its row in the table does not name among its third-party libraries")
expectError("high links -l:libfontconfig.a (fontconfig), which its row in the table does not name among its third-party libraries")
expectError("high links -llcms2 (lcms2), which its row in the table does not name among its third-party libraries")
expectError("high links /usr/lib/x86_64-linux-gnu/libharfbuzz.a (HarfBuzz), which its row in the table does not name among its third-party libraries")

# An object library need not link what its row names. Ordinary link options link nothing, not
# even a library's file or an expression given as an option's argument.
libraryLinks(high_objects OBJECT_LIBRARY [==[]==] [==[
    -fsanitize=address,undefined;
    -pthread;
    -rdynamic;
    -Wl,--no-undefined;
    LINKER:--version-script=exports.map;
    LINKER:--exclude-libs,libsqlite3.a;
    -Wl,-soname,libhigh.so.1;
    -Wl,-rpath,$<TARGET_FILE_DIR:low>
]==])
