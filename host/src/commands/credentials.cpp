/*
 * Keeps small secrets in the desktop's Secret Service through libsecret, each found by its key
 * under one schema. The credential_* handlers take texts from the call, pass them to the read,
 * write and delete functions, and turn the outcome into a resolve or reject. Those three functions
 * check the key before they contact the service. The calls are synchronous, so the calling thread
 * waits for the service, including while it prompts the user to unlock a keyring.
 */
#include "credentials.h"

#include <libsecret/secret.h>

#include <memory>

namespace orvel {

namespace {

// The schema is static because its address is handed to libsecret. Its name takes part in
// matching, so secrets stored under one name are not found under another. The entry with a null
// name ends the attribute list.
SecretSchema const* credential_schema()
{
    static SecretSchema const schema = {
        "com.mardenkeep.orvel-reader.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Takes ownership of `raw` and copies its message before freeing it. A null `raw` is allowed and
// gives the fallback text.
shell::Error service_error(GError* raw, std::string_view fallback)
{
    ErrorPtr error(raw);
    return shell::Error{error && error->message ? std::string(error->message) : std::string(fallback)};
}

shell::Result<void> check_key(std::string_view key)
{
    if (!is_credential_key(key))
        return shell::Error{"key must be 1 to 64 of a-z, 0-9, \":\", \"_\" and \"-\""};
    return {};
}

}

// The length is counted in bytes. Capitals, spaces and non-ASCII bytes are refused: "sync:token-1"
// passes, "Token" does not.
bool is_credential_key(std::string_view key)
{
    if (key.empty() || key.size() > 64)
        return false;
    for (char c : key) {
        bool const allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

shell::Result<std::optional<std::string>> read_credential(std::string_view key)
{
    if (auto valid = check_key(key); !valid.ok())
        return std::move(valid).take_error();
    // libsecret needs a NUL-terminated string, which a string_view does not promise. The attribute
    // list in the call ends with a null pointer.
    std::string const name(key);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "key", name.c_str(), nullptr);
    if (error)
        return service_error(error, "the secret could not be read");
    // Null without an error means that no such secret is stored; that is an empty optional, not a
    // failure.
    if (!secret)
        return std::optional<std::string>();
    std::string value(secret);
    // The returned text belongs to the caller and must be released by libsecret's own function,
    // after it has been copied.
    secret_password_free(secret);
    return std::optional<std::string>(std::move(value));
}

shell::Result<void> write_credential(std::string_view key, std::string_view value)
{
    if (auto valid = check_key(key); !valid.ok())
        return valid;
    std::string const name(key);
    std::string const secret(value);
    std::string const label = "Orvel Reader: " + name;
    GError* error = nullptr;
    bool const stored = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
        secret.c_str(), nullptr, &error, "key", name.c_str(), nullptr);
    // `error` may still be null when `stored` is false; service_error then uses the fallback text.
    if (error || !stored)
        return service_error(error, "the secret could not be stored");
    return {};
}

shell::Result<void> delete_credential(std::string_view key)
{
    if (auto valid = check_key(key); !valid.ok())
        return valid;
    std::string const name(key);
    GError* error = nullptr;
    // The result is not looked at: it is false when nothing matched, so deleting an absent key
    // succeeds.
    secret_password_clear_sync(credential_schema(), nullptr, &error, "key", name.c_str(), nullptr);
    if (error)
        return service_error(error, "the secret could not be removed");
    return {};
}

void credential_read(shell::Invocation& call, shell::Context&)
{
    auto key = shell::Arguments(call).text("key");
    if (!key.ok())
        return call.responder->reject(key.error());
    auto value = read_credential(key.value());
    if (!value.ok())
        return call.responder->reject(value.error());
    // The page can tell an absent secret, null, from a stored empty text.
    call.responder->resolve(value->has_value() ? shell::Json(**value) : shell::Json(nullptr));
}

void credential_write(shell::Invocation& call, shell::Context&)
{
    shell::Arguments arguments(call);
    auto key = arguments.text("key");
    if (!key.ok())
        return call.responder->reject(key.error());
    auto value = arguments.text("value");
    if (!value.ok())
        return call.responder->reject(value.error());
    auto written = write_credential(key.value(), value.value());
    if (!written.ok())
        return call.responder->reject(written.error());
    call.responder->resolve(nullptr);
}

void credential_delete(shell::Invocation& call, shell::Context&)
{
    auto key = shell::Arguments(call).text("key");
    if (!key.ok())
        return call.responder->reject(key.error());
    auto removed = delete_credential(key.value());
    if (!removed.ok())
        return call.responder->reject(removed.error());
    call.responder->resolve(nullptr);
}

}
