/*
 * Turns the server's option requests into fixed reply bytes and complete GMCP messages into
 * events. Nothing is sent from here: replies, pauses, flags and events are appended to the
 * caller's list, and their order there is the order in which they arise. The only thing remembered
 * between calls is the flag in NegotiationState, so a repeated request gets the same reply bytes
 * again.
 */
#include "telnet/telnet_options.h"

#include <utility>

#include "base/product.h"
#include "base/utf8.h"
#include "json/writer.h"

namespace korvath::telnet {

namespace {

constexpr std::string_view kTerminalType = "xterm-256color";

std::string bytes(std::initializer_list<uint8_t> values) {
  std::string out;
  out.reserve(values.size());
  for (uint8_t v : values) out.push_back(static_cast<char>(v));
  return out;
}

void send(std::vector<ProcessorOutput>& out, std::string data) { out.emplace_back(SendBytes{std::move(data)}); }

void answer(std::vector<ProcessorOutput>& out, uint8_t verb, uint8_t option) {
  send(out, bytes({kIac, verb, option}));
}

// Each dimension takes two bytes, high byte first, so 0, 250 reads as 0 * 256 + 250. Neither holds
// the value 255, which would have to be doubled inside a subnegotiation.
std::string naws_report() {
  // WILL NAWS, then 250 columns by 50 rows.
  return bytes({kIac, kWill, kOptNaws, kIac, kSb, kOptNaws, 0, 250, 0, 50, kIac, kSe});
}

std::string ttype_is_reply() {
  std::string out = bytes({kIac, kSb, kOptTtype, kTtypeIs});
  out.append(kTerminalType);
  out.append(bytes({kIac, kSe}));
  return out;
}

}  // namespace

// The result reports echo changes alone: WILL ECHO gives true, WONT ECHO gives false, and
// everything else gives nothing. A WONT for another option and every DONT pass without a reply.
std::optional<bool> negotiate_option(uint8_t verb, uint8_t option, NegotiationState& state,
                                     std::vector<ProcessorOutput>& out) {
  switch (verb) {
    case kWill:
      switch (option) {
        case kOptEcho:
          answer(out, kDo, option);
          return true;
        case kOptSga:
          answer(out, kDo, option);
          return std::nullopt;
        case kOptMxp:
          answer(out, kDo, option);
          out.emplace_back(SetMxpNegotiated{});
          return std::nullopt;
        case kOptGmcp:
          answer(out, kDo, option);
          // std::exchange returns the old flag while setting it, so the first WILL GMCP queues the
          // registration behind its DO and a second one yields just the DO.
          if (!std::exchange(state.gmcp_registration_started, true)) out.emplace_back(StartGmcpRegistration{});
          return std::nullopt;
        default:
          answer(out, kDont, option);
          return std::nullopt;
      }
    case kWont:
      if (option == kOptEcho) {
        answer(out, kDont, option);
        return false;
      }
      return std::nullopt;
    case kDo:
      switch (option) {
        case kOptSga:
        case kOptTtype:
        case kOptGmcp:
          answer(out, kWill, option);
          return std::nullopt;
        case kOptNaws:
          send(out, naws_report());
          return std::nullopt;
        case kOptMxp:
          answer(out, kWill, option);
          out.emplace_back(SetMxpNegotiated{});
          return std::nullopt;
        default:
          answer(out, kWont, option);
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

void handle_subnegotiation(std::string_view data, std::vector<ProcessorOutput>& out) {
  if (data.empty()) return;
  const auto option = static_cast<uint8_t>(data[0]);
  if (option == kOptTtype) {
    // The size test comes first because a subnegotiation may consist of the option byte alone.
    if (data.size() >= 2 && static_cast<uint8_t>(data[1]) == kTtypeSend) send(out, ttype_is_reply());
    return;
  }
  if (option != kOptGmcp) return;
  out.emplace_back(SetGmcpActive{});
  std::string text = decode_utf8_lossy(data.substr(1));
  ConnectionEvent::Gmcp gmcp;
  // The first space separates module from data: `Room.Info {"num":7}` gives `Room.Info` and
  // `{"num":7}`. With no space the whole text is the module and the data becomes `{}`, while a
  // space at the very end leaves the data empty.
  const size_t space = text.find(' ');
  if (space == std::string::npos) {
    gmcp.module = std::move(text);
    gmcp.data = "{}";
  } else {
    // The data must be copied out before the resize cuts it off the text.
    gmcp.data = text.substr(space + 1);
    text.resize(space);
    gmcp.module = std::move(text);
  }
  out.emplace_back(ConnectionEvent{std::move(gmcp)});
}

std::string gmcp_frame(std::string_view payload) {
  std::string out = bytes({kIac, kSb, kOptGmcp});
  out.append(payload);
  out.append(bytes({kIac, kSe}));
  return out;
}

std::string gmcp_hello_payload() {
  json::Writer w(false);
  w.begin_object();
  w.key("client");
  w.string(kClientName);
  w.key("version");
  w.string(kAppVersion);
  w.end_object();
  // Module name, one space, then JSON: the same shape that handle_subnegotiation splits on the way
  // in.
  return "Core.Hello " + w.take();
}

std::string gmcp_supports_payload() {
  json::Writer w(false);
  w.begin_array();
  for (std::string_view module : {"char.vitals 1", "char.info 1", "room.info 1", "room.writtenmap 1", "comm.channel 1"}) {
    w.string(module);
  }
  w.end_array();
  return "Core.Supports.Set " + w.take();
}

void append_gmcp_registration(std::vector<ProcessorOutput>& out) {
  send(out, gmcp_frame(gmcp_hello_payload()));
  out.emplace_back(Pause{kGmcpRegistrationPause});
  send(out, gmcp_frame(gmcp_supports_payload()));
}

}  // namespace korvath::telnet
