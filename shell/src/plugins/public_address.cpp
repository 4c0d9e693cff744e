#include "public_address.h"

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace shell {

namespace {

struct Ipv4Block {
    std::uint32_t network;
    int prefix;
};

// Every IPv4 block that is not the public internet's.
constexpr std::array<Ipv4Block, 16> NON_PUBLIC_IPV4 = {{
    {0x00000000, 8},  // "this network"
    {0x0a000000, 8},  // private
    {0x64400000, 10}, // shared address space (carrier NAT)
    {0x7f000000, 8},  // loopback
    {0xa9fe0000, 16}, // link-local
    {0xac100000, 12}, // private
    {0xc0000000, 24}, // protocol assignments
    {0xc0000200, 24}, // documentation
    {0xc0586300, 24}, // former 6to4 relays
    {0xc0a80000, 16}, // private
    {0xc6120000, 15}, // benchmarking
    {0xc6336400, 24}, // documentation
    {0xcb007100, 24}, // documentation
    {0xe0000000, 4},  // multicast
    {0xf0000000, 4},  // reserved, and the broadcast address
    {0xffffffff, 32},
}};

bool is_public_ipv4(std::uint32_t host_order)
{
    for (auto const& block : NON_PUBLIC_IPV4) {
        auto const mask = block.prefix == 0 ? 0u : ~std::uint32_t(0) << (32 - block.prefix);
        if ((host_order & mask) == block.network)
            return false;
    }
    return true;
}

std::uint32_t ipv4_at(std::uint8_t const* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
}

bool starts_with(std::uint8_t const* bytes, std::initializer_list<std::uint8_t> prefix)
{
    return std::memcmp(bytes, prefix.begin(), prefix.size()) == 0;
}

bool is_public_ipv6(in6_addr const& address)
{
    auto const* b = address.s6_addr;
    static constexpr std::uint8_t zeros[16] = {};
    // The unspecified address and loopback (::1), and the deprecated IPv4-compatible ::a.b.c.d.
    if (std::memcmp(b, zeros, 12) == 0)
        return false;
    // ::ffff:a.b.c.d and 64:ff9b::a.b.c.d reach the IPv4 address they carry.
    if (std::memcmp(b, zeros, 10) == 0 && b[10] == 0xff && b[11] == 0xff)
        return is_public_ipv4(ipv4_at(b + 12));
    if (starts_with(b, {0x00, 0x64, 0xff, 0x9b}) && std::memcmp(b + 4, zeros, 8) == 0)
        return is_public_ipv4(ipv4_at(b + 12));
    if ((b[0] & 0xfe) == 0xfc) // unique-local fc00::/7
        return false;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) // link-local fe80::/10
        return false;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) // former site-local fec0::/10
        return false;
    if (b[0] == 0xff) // multicast
        return false;
    if (starts_with(b, {0x20, 0x01, 0x0d, 0xb8})) // documentation
        return false;
    // Only the global unicast block 2000::/3 is the public internet's.
    return (b[0] & 0xe0) == 0x20;
}

}

bool is_public_address(sockaddr const* address, std::size_t length)
{
    if (!address || length < sizeof(sa_family_t))
        return false;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in v4;
        std::memcpy(&v4, address, sizeof v4);
        return is_public_ipv4(ntohl(v4.sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        return is_public_ipv6(v6.sin6_addr);
    }
    return false;
}

}
