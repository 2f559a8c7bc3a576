/*
 * Strips a leading ": " and leaves errors that start with a path unchanged.
 */
#include "platform/script/Convert.h"

namespace vorn::script {

std::string conversionMessage(const std::string& error) {
    return error.starts_with(": ") ? error.substr(2) : error;
}

} // namespace vorn::script
