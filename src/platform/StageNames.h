#pragma once

#include <string>
#include <string_view>

namespace platform {

// The hidden names beside an entry's place that one run uses, told apart
// from another run's by its tag (eight hex digits): the entry written and
// not yet moved in, and the file it replaced, kept until the run ends.
inline std::string StagedName(std::string_view leaf, std::string_view tag) {
    std::string name(1, '.');
    name.append(leaf).append(1, '.').append(tag).append(".new");
    return name;
}

inline std::string AsideName(std::string_view leaf, std::string_view tag) {
    std::string name(1, '.');
    name.append(leaf).append(1, '.').append(tag).append(".old");
    return name;
}

// Whether `name` is a staged name of the run tagged `tag`.
inline bool IsStagedName(std::string_view name, std::string_view tag) {
    const std::size_t suffix = tag.size() + 5; // "." tag ".new"
    return name.size() > suffix + 1 && name.front() == '.' &&
           name.substr(name.size() - suffix, 1) == "." &&
           name.substr(name.size() - suffix + 1, tag.size()) == tag && name.ends_with(".new");
}

// The longest entry name the hidden names leave room for, in bytes.
inline constexpr std::size_t LongestStagedLeaf = 255 - 14;

} // namespace platform
