#pragma once
// Platform helpers of the editor: plain paths from the file URLs that drags and promised
// files deliver, and the one process-wide lock that guards the editor's decoded-image cache.

#include <functional>
#include <string>
#include <vector>

namespace gs::plat {
class FileURL;
}

namespace GS_MacUtils {

// The path of a file URL, escapes decoded: "file:///a%20b/" gives "/a b/" (a folder keeps its
// trailing "/"). A URL that names no local file, or whose escapes do not decode to a UTF-8
// path, gives "" and a log line. [any thread]
std::string pathFromURL(const gs::plat::FileURL& url);

// pathFromURL of every URL, in the given order. [any thread]
std::vector<std::string> pathsFromURLs(const std::vector<gs::plat::FileURL>& urls);

struct UnfairLock {
    // Takes the process-wide lock, waiting while another thread holds it, and returns the
    // function that releases it. Call that function exactly once on every way out of the
    // guarded region (a scope guard serves when an error may be raised). Not recursive: the
    // holder must not take it again. [any thread except the audio thread]
    static std::function<void()> lock_guarded();
};

}  // namespace GS_MacUtils
