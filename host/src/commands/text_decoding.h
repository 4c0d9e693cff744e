#pragma once

#include <string>
#include <string_view>

namespace orvel {

// The bytes read as text in the named encoding (UTF-8 when the label is empty or unknown), each
// invalid sequence becoming U+FFFD; answered in UTF-8.
std::string decode_text(std::string_view bytes, std::string_view charset = {});

}
