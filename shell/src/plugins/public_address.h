#pragma once

#include <cstddef>
#include <sys/socket.h>

namespace shell {

// Whether an address a connection would go to is on the public internet: not this machine (loopback,
// the unspecified address), not a private, shared (carrier NAT), link-local or unique-local network,
// not multicast, broadcast, reserved or documentation space; an IPv4 address mapped into IPv6, or
// translated by the well-known NAT64 prefix, is judged as the IPv4 address it carries.
// `length` is the size of the address structure; one too short for its family is not public.
bool is_public_address(sockaddr const* address, std::size_t length);

}
