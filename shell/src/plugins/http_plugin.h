#pragma once

#include "http_transfer.h"

#include "shell/plugin.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shell {

// The host's outgoing HTTP for the page, in five commands that together make one fetch:
//   fetch {url, method?, headers?: [[name, value]...], body?, connectTimeoutMs?, timeoutMs?, maxRedirections?,
//          addressRule?: "any" | "public", trustedHost?}
//       checks the request and answers its id (a number), sending nothing yet; with "public" every hop but
//       those to the trusted host goes over https to a public address, or fails;
//   fetch_send {rid} starts it and answers the final response head
//       {status, statusText, url, headers: [[name, value]...], rid}, each byte of the head one character;
//       with 256 requests in flight (bodies still arriving) it refuses, and the request is dropped;
//   fetch_read_body {rid} answers the next piece of the body as bytes, and null after the last one;
//   fetch_cancel {rid} aborts the request: a waiting send or read rejects with "the request was aborted";
//   fetch_cancel_body {rid} drops the rest of the body: a waiting read answers null.
// A request's id is forgotten once its body has ended, its failure has been answered, it was cancelled,
// or it waited for the page longer than the idle limit with nothing of the page's waiting for it.
class HttpPlugin final : public Plugin {
public:
    explicit HttpPlugin(std::chrono::milliseconds idle_release = HTTP_IDLE_RELEASE);
    ~HttpPlugin() override;

    std::string_view name() const override { return "http"; }
    void attach(Context& context) override;
    bool handle(std::string_view command, Invocation& call, Context& context) override;

private:
    void fetch(Invocation& call);
    void send(HttpTransfer& transfer, Invocation& call);
    HttpTransfer* transfer_of(Invocation& call);
    void cancel(Invocation& call, CancelReason reason);
    void retire_settled();

    std::chrono::milliseconds const m_idle_release;
    std::string m_user_agent;
    std::uint64_t m_next_rid = 1;
    std::map<std::uint64_t, std::unique_ptr<HttpTransfer>> m_requests;
    // Requests the page is done with, kept until their threads have ended so that dropping them never waits.
    std::vector<std::unique_ptr<HttpTransfer>> m_retired;
};

}
