#pragma once
// The platform's modal alerts and the natural order of names, as plain functions the preset
// lists, the view manager and the installers reach without a view. They live in the editor
// library (not with the platform view manager) so that the preset folders below it can sort
// and ask too.
//
// THREADS: main thread only; an alert blocks in its modal loop until it is answered.
// compareNatural is reentrant (any thread).

#include <cstdint>
#include <string>
#include <vector>

// An alert with the one button "OK": the window system's modal response.
std::int64_t runAlert(const std::string& message, const std::string& informative);
// The same for texts the caller may free meanwhile (null counts as empty).
void showAlert(const char* message, const char* informative);

// An alert with `titles` as buttons in list order, the first the default one (Return). Style 4
// is a critical alert, 3 the window system's default (warning) style, anything else an
// informational one. Answers the title of the button pressed, empty when the alert was closed
// without one. An empty list shows the one button "OK".
std::string runAlertWithButtons(const std::string& message, const std::string& informative,
                                const std::vector<std::string>& titles, std::int32_t style);
std::string showAlertWithButtons(const char* message, const char* informative, const std::vector<std::string>& titles,
                                 std::int32_t style);

// The order preset names are listed in: -1, 0 or 1 as `a` comes before, equals or comes after
// `b` (both UTF-8). Case and width are ignored and digit runs compare by value ("Hall 9"
// before "Hall 10", full-width digits like ordinary ones); names that still compare equal
// fall back to their bytes, so names differing only in case keep a fixed order. Null counts
// as empty.
std::int32_t compareNatural(const char* a, const char* b);
