// Form posts on behalf of plugins: an HTML form's fields sent to any http or
// https address, answered with the reply's status and text. Blocks its thread
// until the reply is read; calls share nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "services/http_client.h"

namespace korvath {

inline constexpr std::chrono::milliseconds kFormPostDeadline{20'000};
// A longer reply body is not read and counts as unreadable.
inline constexpr std::size_t kMaxFormReplyBytes = 8 * 1024 * 1024;

struct FormPostReply {
  uint16_t status = 0;
  std::string body;  // "" when the body could not be read
};

// Refuses anything but "http://" and "https://" (lower case) with
// "URL must be http(s)://"; a failed request answers the client's description.
// Every status is a reply.
Result<FormPostReply> post_form(std::string_view url, const FormFields& fields,
                                std::chrono::milliseconds deadline = kFormPostDeadline);

std::string form_post_reply_json(const FormPostReply& reply);

}  // namespace korvath
