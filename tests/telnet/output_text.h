// Readable forms of stream-processor outputs and segments for test tables.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"
#include "telnet/processor_output.h"
#include "telnet/styled_segment.h"

namespace korvath::telnet::test {

// Each value is cast down to one char, so 0 and 255 are as good as any letter: bytes({255, 251,
// 1}) is a three-byte string. A list avoids the cut at the first zero byte that a plain string
// literal would suffer.
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Bytes as decimal numbers; runs of four or more printable ASCII characters as `text`.
inline std::string describe_bytes(std::string_view data) {
  std::string out;
  size_t i = 0;
  while (i < data.size()) {
    // Looks ahead from i to the end of the printable run. A run shorter than four gives only its
    // first byte as a number and the scan starts again one byte on, so "ab" becomes "97 98" while
    // "abcd" becomes one quoted piece.
    size_t run = i;
    while (run < data.size() && data[run] >= 0x20 && data[run] < 0x7f) ++run;
    if (!out.empty()) out.push_back(' ');
    if (run - i >= 4) {
      out += "`" + std::string(data.substr(i, run - i)) + "`";
      i = run;
    } else {
      // Without the unsigned cast a byte such as 0xff would print as -1 where char is signed.
      out += std::to_string(static_cast<unsigned char>(data[i]));
      ++i;
    }
  }
  return out;
}

// Tests the alternatives one by one and takes whatever is left for a ConnectionEvent. An
// alternative added to the variant needs its own line before the last one, or std::get throws
// std::bad_variant_access.
inline std::string describe(const ProcessorOutput& output) {
  if (const auto* send = std::get_if<SendBytes>(&output)) return "send " + describe_bytes(send->bytes);
  if (const auto* pause = std::get_if<Pause>(&output)) return "pause " + std::to_string(pause->duration.count());
  if (std::holds_alternative<SetGmcpActive>(output)) return "flag gmcp_active";
  if (std::holds_alternative<SetMxpNegotiated>(output)) return "flag mxp_negotiated";
  if (std::holds_alternative<StartGmcpRegistration>(output)) return "start gmcp registration";
  return "event " + to_json(std::get<ConnectionEvent>(output));
}

inline std::vector<std::string> describe_all(const std::vector<ProcessorOutput>& outputs) {
  std::vector<std::string> out;
  for (const ProcessorOutput& o : outputs) out.push_back(describe(o));
  return out;
}

// "text|fg|bg|flags", "-" for an absent colour, flags as B, I, U; a link adds
// " @kind:name[label>command,...]".
inline std::string describe_segment(const StyledSegment& s) {
  // A plain link with one menu entry reads "a lamp|-|-| @shopitem:a lamp[Buy>buy a lamp]". Nothing
  // is escaped, so a "|" in the text looks like a separator.
  std::string out = s.text + "|" + s.fg.value_or("-") + "|" + s.bg.value_or("-") + "|";
  if (s.bold) out += "B";
  if (s.italic) out += "I";
  if (s.underline) out += "U";
  if (s.interactable) {
    out += " @" + s.interactable->kind + ":" + s.interactable->name + "[";
    for (size_t i = 0; i < s.interactable->menu.size(); ++i) {
      if (i > 0) out += ",";
      out += s.interactable->menu[i].label + ">" + s.interactable->menu[i].command;
    }
    out += "]";
  }
  return out;
}

inline std::vector<std::string> describe_segments(const std::vector<StyledSegment>& segments) {
  std::vector<std::string> out;
  for (const StyledSegment& s : segments) out.push_back(describe_segment(s));
  return out;
}

inline std::string segments_json(const std::vector<StyledSegment>& segments) {
  json::Writer w(false);
  write_json(w, segments);
  return w.take();
}

}  // namespace korvath::telnet::test
