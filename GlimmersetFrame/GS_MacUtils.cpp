/*
 * Turns file URLs into plain paths by taking each URL's file-path form, percent-decoding its
 * absolute string and dropping the seven-character scheme; a failure is logged and gives "". Also
 * hands out one file-local unfair lock, whose release travels back to the caller as the returned
 * closure.
 */
#include "GlimmersetFrame/GS_MacUtils.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/cf/FileURL.h"
#include "platform/machine/UnfairLock.h"

#include <fmt/format.h>

namespace GS_MacUtils {

namespace {

// Unlocked at program start, before any constructor runs.
constinit gs::plat::UnfairLock imageCacheLock;

}  // namespace

std::string pathFromURL(const gs::plat::FileURL& url)
{
    constexpr std::size_t schemeLength = 7;  // "file://"
    const std::optional<gs::plat::FileURL> fileURL = url.filePathURL();
    std::optional<std::string> text;
    if (fileURL) text = gs::plat::removingPercentEncoding(fileURL->absoluteString());
    if (!text) {
        GS_STD::printf("%s", fmt::format("ERROR: pathFromURL {} names no file path.", url.absoluteString()).c_str());
        return {};
    }
    return text->substr(schemeLength);
}

std::vector<std::string> pathsFromURLs(const std::vector<gs::plat::FileURL>& urls)
{
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const gs::plat::FileURL& url : urls) paths.push_back(pathFromURL(url));
    return paths;
}

std::function<void()> UnfairLock::lock_guarded()
{
    imageCacheLock.lock();
    // The closure holds only the lock's address; the lock has static storage, so it outlives every
    // caller that keeps the closure.
    return [lock = &imageCacheLock] { lock->unlock(); };
}

}  // namespace GS_MacUtils
