#pragma once

#include "shell/byte_file.h"
#include "shell/bytes.h"
#include "shell/json.h"

#include <memory>
#include <string>

namespace shell {

// The answer channel of one command call. Safe to use from any thread: the backend carries the
// answer to the UI thread. Only the first answer counts; later ones are dropped.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(Json value) = 0;
    // Raw bytes reach the page as a Uint8Array without ever becoming a JSON array.
    virtual void resolve_bytes(Bytes bytes) = 0;
    // The same for bytes held in a file, which reaches the page without being read by this process.
    virtual void resolve_file(ByteFile file) = 0;
    virtual void reject(std::string text) = 0;
};

using ResponderPtr = std::shared_ptr<Responder>;

}
