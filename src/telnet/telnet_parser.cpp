/*
 * Runs a byte-at-a-boundary state machine over the incoming stream, jumping from one IAC to the
 * next. The state, the pending verb and the collected subnegotiation live in members, so a command
 * cut anywhere between two feeds resumes at the right byte. Plain bytes go to the text, option
 * requests to negotiate_option, and a finished subnegotiation to handle_subnegotiation.
 */
#include "telnet/telnet_parser.h"

#include <cstring>

#include "telnet/caps.h"
#include "telnet/telnet_options.h"

namespace korvath::telnet {

namespace {

// A subnegotiation buffer larger than this is released after use.
constexpr size_t kKeptSubnegotiationCapacity = size_t{64} << 10;

// Gives the size of `bytes` when no IAC follows, so callers can take everything up to the result
// in either case.
size_t find_iac(std::string_view bytes, size_t from) {
  const void* hit = std::memchr(bytes.data() + from, kIac, bytes.size() - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - bytes.data()) : bytes.size();
}

}  // namespace

void TelnetParser::feed(std::string_view bytes, std::string& text, std::vector<ProcessorOutput>& out) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    switch (state_) {
      case State::data: {
        const size_t stop = find_iac(bytes, i);
        text.append(bytes.substr(i, stop - i));
        i = stop;
        if (i < n) {
          state_ = State::iac;
          ++i;
        }
        break;
      }
      case State::iac: {
        const auto b = static_cast<uint8_t>(bytes[i++]);
        if (b == kIac) {
          text.push_back(static_cast<char>(kIac));
          state_ = State::data;
        } else if (b == kSb) {
          subneg_.clear();
          subneg_dropped_ = false;
          state_ = State::subneg;
        } else if (b >= kWill) {
          // SB and IAC were taken by the branches above, so what remains from 251 up is WILL,
          // WONT, DO or DONT, each followed by an option byte. Lower commands, such as 249, have
          // no operand and are dropped.
          verb_ = b;
          state_ = State::verb;
        } else {
          state_ = State::data;
        }
        break;
      }
      case State::verb: {
        const auto option = static_cast<uint8_t>(bytes[i++]);
        state_ = State::data;
        // negotiate_option has already appended its reply, so the echo event follows the DO or
        // DONT it belongs to.
        if (auto echo = negotiate_option(verb_, option, negotiation_, out)) {
          // Built in place: moving a temporary event in here makes GCC 12 warn of a
          // use of the other alternatives' uninitialised members.
          out.emplace_back(std::in_place_type<ConnectionEvent>, ConnectionEvent::EchoMode{*echo});
        }
        break;
      }
      case State::subneg: {
        const size_t stop = find_iac(bytes, i);
        append_subnegotiation(bytes.substr(i, stop - i));
        i = stop;
        if (i < n) {
          state_ = State::subneg_iac;
          ++i;
        }
        break;
      }
      case State::subneg_iac: {
        const char b = bytes[i++];
        if (static_cast<uint8_t>(b) == kSe) {
          end_subnegotiation(out);
          state_ = State::data;
        } else {
          // A doubled IAC stands for one data byte 255. Before any other byte but SE, the IAC is
          // kept as data together with that byte, and the subnegotiation goes on.
          const char pair[2] = {static_cast<char>(kIac), b};
          append_subnegotiation(static_cast<uint8_t>(b) == kIac ? std::string_view(pair, 1)
                                                               : std::string_view(pair, 2));
          state_ = State::subneg;
        }
        break;
      }
    }
  }
}

void TelnetParser::append_subnegotiation(std::string_view bytes) {
  // Once dropped, the rest is skipped up to IAC SE, so the limit is reported once per
  // subnegotiation.
  if (subneg_dropped_ || bytes.empty()) return;
  // A total of exactly kMaxSubnegotiation bytes still fits.
  if (subneg_.size() + bytes.size() > kMaxSubnegotiation) {
    subneg_dropped_ = true;
    subneg_.clear();
    subneg_.shrink_to_fit();
    report_limit("subnegotiation longer than " + std::to_string(kMaxSubnegotiation) + " bytes dropped");
    return;
  }
  subneg_.append(bytes);
}

void TelnetParser::end_subnegotiation(std::vector<ProcessorOutput>& out) {
  if (!subneg_dropped_ && !subneg_.empty()) handle_subnegotiation(subneg_, out);
  subneg_dropped_ = false;
  subneg_.clear();
  // shrink_to_fit works from the current size, so the buffer has to be cleared first.
  if (subneg_.capacity() > kKeptSubnegotiationCapacity) subneg_.shrink_to_fit();
}

}  // namespace korvath::telnet
