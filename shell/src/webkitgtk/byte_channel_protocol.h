#pragma once

// The byte channel between the page and the UI process, carried by WebKit user messages between the
// web-process extension (web-process/byte_channel_extension.cpp) and the view (byte_channel.cpp).
//
// send: parameters "s", the call as JSON text {token, cmd, args, binary}; the fd list holds the bytes
//   of the argument named by `binary` in one sealed memory file. The reply's parameters are "s", the
//   answer's envelope as text ({ok}, {err} or {bytes: id}).
// receive: parameters "s", the request as JSON text {token, parcel: id} or {token, asset: path}. The
//   reply's parameters are "(ts)": the payload's size and an error text, empty on success, when the
//   fd list holds the file whose first `size` bytes are the payload.

namespace shell::webkitgtk {

inline constexpr char const* BYTE_CHANNEL_SEND = "shell-bytes.send";
inline constexpr char const* BYTE_CHANNEL_RECEIVE = "shell-bytes.receive";
inline constexpr char const* BYTE_CHANNEL_RECEIVE_REPLY_TYPE = "(ts)";

// The page-world global through which the extension hands the channel to the shell's page script,
// which takes it and removes it before any of the page's own code runs.
inline constexpr char const* BYTE_CHANNEL_GLOBAL = "__SHELL_BYTE_CHANNEL__";

}
