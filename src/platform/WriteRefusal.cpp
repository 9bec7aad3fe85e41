/*
 * Makes WriteRefusal values usable as std::error_code, so that a writer's own refusals travel the
 * same way as the system's errors.
 */
#include "WriteRefusal.h"

#include <string>

namespace platform {
namespace {

class WriteRefusalCategoryImpl : public std::error_category {
public:
    const char* name() const noexcept override { return "write refusal"; }
    std::string message(int code) const override {
        switch (static_cast<WriteRefusal>(code)) {
        case WriteRefusal::LinkLeavesFolder:
            return "symbolic link that leads out of its folder";
        case WriteRefusal::NotARegularFile:
            return "not a regular file";
        }
        // Reached for a number outside the enumeration, which an error_code can hold.
        return "refused";
    }
};

} // namespace

const std::error_category& WriteRefusalCategory() {
    // Categories compare by address, so codes are equal only if they share this one object.
    static const WriteRefusalCategoryImpl category;
    return category;
}

std::error_code make_error_code(WriteRefusal refusal) {
    return {static_cast<int>(refusal), WriteRefusalCategory()};
}

} // namespace platform
