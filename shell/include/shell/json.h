#pragma once

#include <nlohmann/json.hpp>

namespace shell {

// Ordered, so that objects keep the order in which the page or a store wrote their keys.
using Json = nlohmann::ordered_json;

}
