#pragma once

#include <cstdint>
#include <vector>

namespace shell {

using Bytes = std::vector<std::uint8_t>;

}
