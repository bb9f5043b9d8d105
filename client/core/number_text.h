// Reading the leading decimal integer of a text the way strtol does in base 10: leading
// white space skipped, an optional sign, the digits up to the first other character; 0 when
// there is no digit; a value beyond the result's range becomes the nearest limit.
#ifndef TARVIK_CLIENT_CORE_NUMBER_TEXT_H
#define TARVIK_CLIENT_CORE_NUMBER_TEXT_H

#include <cstdint>
#include <string>

namespace Tarvik {

int64_t read_int64(const std::string& text);
int32_t read_int32(const std::string& text);

}  // namespace Tarvik

#endif
