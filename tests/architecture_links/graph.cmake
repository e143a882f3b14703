# The links of tests/architecture_links/table.md's libraries, one kind of link each, with what
# the check must name of them (tests/ArchitectureLinks.cmake).

# A path to SQLite's file, which low's row names: placed, and so not named.
libraryLinks(low STATIC_LIBRARY [==[$<LINK_ONLY:/usr/lib/x86_64-linux-gnu/libsqlite3.so.0>]==])

# An object library's links are read like any other's.
libraryLinks(low_objects OBJECT_LIBRARY [==[$<LINK_ONLY:high>]==])
expectError("low_objects links high: the table neither names it in low_objects's row nor puts it below one that row names")
expectError("low_objects links high, whose row comes later in the table: libraries link downwards")

# A third-party library by its plain name, by a flag under a condition and by its file's path,
# in both branches of a choice; a flag and an expression the check cannot place.
libraryLinks(high STATIC_LIBRARY [==[
    low;
    $<LINK_ONLY:sqlite3>;
    $<$<CONFIG:Release>:-lsqlite3>;
    $<BUILD_INTERFACE:/usr/lib/x86_64-linux-gnu/libz.a>;
    $<IF:$<BOOL:0>,-lfoo,libxcb.so>;
    $<TARGET_PROPERTY:low,NAME>
]==])
expectError("high links sqlite3 (SQLite), which its row in the table does not name among its third-party libraries")
expectError("high links -lsqlite3 (SQLite), which its row in the table does not name among its third-party libraries")
expectError("high links /usr/lib/x86_64-linux-gnu/libz.a (zlib), which its row in the table does not name among its third-party libraries")
expectError("high links libxcb.so (XCB), which its row in the table does not name among its third-party libraries")
expectError("high links -lfoo, which is neither a library of the table nor a third-party library this check knows")
expectError("high links $<TARGET_PROPERTY:low,NAME>, which is neither a library of the table nor a third-party library this check knows")

# An object library need not link what its row names.
libraryLinks(high_objects OBJECT_LIBRARY [==[]==])
