/*
 * Exercises reading, writing and deleting named secrets through the desktop's credential service,
 * in three stages. The first checks the key alphabet without needing a service, the second points
 * the process at a bus that does not exist, and the third runs against a real keyring. The stages
 * tell apart two outcomes a caller must not mix up: a failed call, and a successful read that
 * finds nothing.
 */
#include "commands/credentials.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(CredentialKey, AllowsOnlyTheProgramsOwnKeyAlphabet)
{
    // The last key is 64 characters long, the greatest length accepted; the list below ends with
    // 65.
    for (auto const* key : {"tokens:gdrive", "a", "meta_x-1", "0123456789012345678901234567890123456789012345678901234567890123"})
        EXPECT_TRUE(orvel::is_credential_key(key)) << key;
    // "\xc3\xa9" is a letter in UTF-8, but only ASCII lower case counts.
    for (auto const* key : {"", "Tokens", "a b", "a/b", "\xc3\xa9", "01234567890123456789012345678901234567890123456789012345678901234"})
        EXPECT_FALSE(orvel::is_credential_key(key)) << key;
    EXPECT_FALSE(orvel::write_credential("Bad Key", "x").ok());
}

TEST(CredentialStore, FailsWithTheServiceTextWhenThereIsNoSessionBus)
{
    // The final 1 overwrites an inherited address, so the calls cannot reach the developer's own
    // session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvel-test-bus", 1);
    auto read = orvel::read_credential("tokens:gdrive");
    ASSERT_FALSE(read.ok());
    EXPECT_FALSE(read.error().empty());
    EXPECT_FALSE(orvel::write_credential("tokens:gdrive", "secret").ok());
    EXPECT_FALSE(orvel::delete_credential("tokens:gdrive").ok());
}

// Runs only inside host/tests/with-keyring, which starts a session bus and an unlocked keyring daemon.
TEST(CredentialKeyring, StoresReadsReplacesAndDeletes)
{
    if (!std::getenv("ORVEL_TEST_KEYRING"))
        GTEST_SKIP() << "needs the keyring that host/tests/with-keyring starts";
    // An absent key is a success holding an empty optional, hence the two separate checks.
    auto missing = orvel::read_credential("tokens:gdrive");
    ASSERT_TRUE(missing.ok()) << missing.error();
    EXPECT_FALSE(missing->has_value());

    ASSERT_TRUE(orvel::write_credential("tokens:gdrive", R"({"access":"a"})").ok());
    // Same key again: the second write must replace the first, so the read below sees "b".
    ASSERT_TRUE(orvel::write_credential("tokens:gdrive", R"({"access":"b"})").ok());
    ASSERT_TRUE(orvel::write_credential("tokens:onedrive", "other").ok());
    auto stored = orvel::read_credential("tokens:gdrive");
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(stored->value_or(""), R"({"access":"b"})");

    ASSERT_TRUE(orvel::delete_credential("tokens:gdrive").ok());
    // The neighbouring key is read next to show that deletion matches one key, not the shared
    // "tokens:" prefix.
    EXPECT_FALSE(orvel::read_credential("tokens:gdrive")->has_value());
    EXPECT_EQ(orvel::read_credential("tokens:onedrive")->value_or(""), "other");
    EXPECT_TRUE(orvel::delete_credential("tokens:gdrive").ok()) << "deleting what is not there is no failure";
}

}
