/*
 * Checks how shell::is_public_address sorts socket addresses into public and non-public ones. A
 * helper turns a text literal into an IPv4 or IPv6 sockaddr, and a table pairs literals with the
 * expected answer. A second test passes input that holds no usable address and expects false, so
 * doubt counts as not public.
 */
#include "public_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace {

bool is_public(std::string const& literal)
{
    sockaddr_in v4{};
    if (inet_pton(AF_INET, literal.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return shell::is_public_address(reinterpret_cast<sockaddr const*>(&v4), sizeof v4);
    }
    sockaddr_in6 v6{};
    // EXPECT does not stop the helper: a mistyped literal is reported here, then the call goes on
    // with the zeroed address.
    EXPECT_EQ(inet_pton(AF_INET6, literal.c_str(), &v6.sin6_addr), 1) << literal;
    v6.sin6_family = AF_INET6;
    return shell::is_public_address(reinterpret_cast<sockaddr const*>(&v6), sizeof v6);
}

}

TEST(PublicAddress, TellsThePublicInternetFromThisMachineAndItsNetworks)
{
    struct Case {
        char const* address;
        bool is_public;
    };
    Case const cases[] = {
        {"93.184.216.34", true}, {"8.8.8.8", true}, {"1.1.1.1", true}, {"2606:4700:4700::1111", true},
        {"127.0.0.1", false}, {"127.0.0.2", false}, {"0.0.0.0", false}, {"10.1.2.3", false},
        {"172.16.0.1", false}, {"172.31.255.255", false}, {"172.32.0.1", true}, {"192.168.1.1", false},
        {"169.254.169.254", false}, {"100.64.0.1", false}, {"100.128.0.1", true}, {"192.0.2.1", false},
        {"198.18.0.1", false}, {"224.0.0.1", false}, {"255.255.255.255", false}, {"240.0.0.1", false},
        {"::1", false}, {"::", false}, {"fe80::1", false}, {"fc00::1", false}, {"fd12:3456::1", false},
        {"ff02::1", false}, {"2001:db8::1", false}, {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false},
        {"::ffff:8.8.8.8", true}, {"64:ff9b::a00:1", false}, {"64:ff9b::808:808", true}, {"::127.0.0.1", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_public(c.address), c.is_public) << c.address;
}

TEST(PublicAddress, RefusesWhatItCannotRead)
{
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "8.8.8.8", &v4.sin_addr);
    EXPECT_FALSE(shell::is_public_address(nullptr, 0));
    // The address itself is public, so only the length, one byte short, can cause the refusal.
    EXPECT_FALSE(shell::is_public_address(reinterpret_cast<sockaddr const*>(&v4), sizeof v4 - 1));
    sockaddr unknown{};
    unknown.sa_family = AF_UNIX;
    EXPECT_FALSE(shell::is_public_address(&unknown, sizeof unknown));
}
