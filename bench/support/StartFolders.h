#pragma once
// The product's folders in a temporary home for the editor benchmarks: HOME and the XDG
// folders point into it while the benchmark runs, never at the user's; the folder "Scripts"
// of the home holds the product's GUI Script.

#include "bench/support/BenchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace gs::bench {

// The product's folders in a temporary home: HOME and the XDG folders point into it while the
// benchmark runs; the Scripts folder holds the product's GUI Script.
class StartFolders {
public:
    StartFolders()
    {
        home = gs::bench::makeBenchFolder("gs-start-bench");
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(name);
            saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "user").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home / "local").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        scripts = home / "Scripts";
        std::filesystem::create_directories(scripts);
        std::filesystem::copy_file(std::filesystem::path(GS_SOURCE_DIR) / "resources/Scripts/Quorivane.txt",
                                   scripts / "Quorivane.txt");
    }
    ~StartFolders()
    {
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    StartFolders(const StartFolders&) = delete;
    StartFolders& operator=(const StartFolders&) = delete;

    std::filesystem::path home;
    std::filesystem::path scripts;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace gs::bench
