#pragma once

#include <optional>
#include <string>

// The profile writer's rules written again, plainly, for ASCII files without
// a byte-order mark: what the file must hold after one write, or nullopt when
// the entry must be refused.
std::optional<std::string> ModelProfileWrite(const std::string& file, const std::string& section,
                                             const std::string& key, const std::string& value);
