/*
 * Sends one form through a fresh HttpClient, reduces the response to its status and decoded text,
 * and can write that pair as JSON.
 */
#include "services/form_post.h"

#include "json/writer.h"
#include "services/reply_text.h"

namespace korvath {

Result<FormPostReply> post_form(std::string_view url, const FormFields& fields,
                                std::chrono::milliseconds deadline) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return make_error("URL must be http(s)://");
  }
  HttpOptions options;
  options.total_timeout = deadline;
  options.max_body_bytes = kMaxFormReplyBytes;
  options.headers.push_back("User-Agent: Korvath");
  KORVATH_TRY(HttpClient client, HttpClient::create(options));
  KORVATH_TRY(HttpResponse response, client.post_form(url, fields));
  FormPostReply reply;
  reply.status = static_cast<uint16_t>(response.status);
  // A body that was cut short or went over the cap is dropped rather than passed on in part; the
  // status is still returned as a normal reply.
  if (response.body_ok()) reply.body = decode_reply_text(response.body, response.content_type);
  return reply;
}

std::string form_post_reply_json(const FormPostReply& reply) {
  json::Writer w(false);
  w.begin_object();
  w.key("status");
  w.unsigned_integer(reply.status);
  w.key("body");
  w.string(reply.body);
  w.end_object();
  return w.take();
}

}  // namespace korvath
