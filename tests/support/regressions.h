// Inputs that once crashed a reader, kept under tests/regressions/<reader>/
// so that each reader's own tests read them again.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline std::string regression_path(const std::string& reader, const std::string& name) {
    return std::string(QB7_SOURCE_DIR) + "/tests/regressions/" + reader + "/" + name;
}

// The names of the inputs kept for `reader`, sorted.
inline std::vector<std::string> regression_files(const std::string& reader) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(regression_path(reader, ""), error))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
