// Telnet decoding and encoding for the sample game.
#include "telnet.h"

namespace korvath::sample_game {

// Runs each byte through the state machine. The state and the partial line or block are members,
// so a command or line split between two reads is finished by the next call.
std::vector<TelnetEvent> TelnetDecoder::feed(std::string_view bytes) {
  std::vector<TelnetEvent> out;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::Data:
        if (byte == telnet::kIac) {
          state_ = State::Iac;
        } else {
          data_byte(byte, out);
        }
        break;
      case State::Iac:
        if (byte == telnet::kIac) {
          state_ = State::Data;
          // A doubled IAC stands for one data byte of 255.
          data_byte(byte, out);
        } else if (byte == telnet::kSb) {
          sub_.clear();
          state_ = State::Sub;
        } else if (byte >= telnet::kWill) {
          // WILL, WONT, DO and DONT are 251 to 254, and 255 is handled above; the option byte
          // comes next.
          verb_ = byte;
          state_ = State::Verb;
        } else {
          state_ = State::Data;
        }
        break;
      case State::Verb:
        out.push_back({TelnetEvent::Kind::Negotiation, {}, verb_, byte});
        state_ = State::Data;
        break;
      case State::Sub:
        if (byte == telnet::kIac) {
          state_ = State::SubIac;
        } else {
          sub_byte(byte);
        }
        break;
      case State::SubIac:
        if (byte == telnet::kSe) {
          // The first byte is the option and the rest the text; an empty block has no option and
          // gives no event.
          if (!sub_.empty()) {
            out.push_back({TelnetEvent::Kind::Subnegotiation, sub_.substr(1), 0,
                           static_cast<std::uint8_t>(sub_[0])});
          }
          sub_.clear();
          state_ = State::Data;
        } else {
          // A doubled IAC adds a single 255; an IAC before another byte is kept along with that
          // byte.
          if (byte != telnet::kIac) sub_byte(telnet::kIac);
          sub_byte(byte);
          state_ = State::Sub;
        }
        break;
    }
  }
  return out;
}

void TelnetDecoder::data_byte(std::uint8_t byte, std::vector<TelnetEvent>& out) {
  const bool after_cr = after_cr_;
  after_cr_ = false;
  if (byte == '\r') {
    end_line(out);
    after_cr_ = true;
  } else if (byte == '\n' || byte == '\0') {
    // CR has already ended the line, so an LF or NUL right after it adds no second one: "a\r\nb\n"
    // gives "a" and "b". A lone LF ends a line, a lone NUL is ignored.
    if (!after_cr && byte == '\n') end_line(out);
  } else if (line_.size() < kMaxLineBytes) {
    line_.push_back(static_cast<char>(byte));
  }
}

void TelnetDecoder::end_line(std::vector<TelnetEvent>& out) {
  out.push_back({TelnetEvent::Kind::Line, std::move(line_), 0, 0});
  // A moved-from string has no promised content, so it is cleared before the next line.
  line_.clear();
}

void TelnetDecoder::sub_byte(std::uint8_t byte) {
  // Past the limit bytes are dropped, but the block still ends normally at IAC SE.
  if (sub_.size() < kMaxSubnegotiationBytes) sub_.push_back(static_cast<char>(byte));
}

std::string negotiation(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(telnet::kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string subnegotiation(std::uint8_t option, std::string_view data) {
  std::string out{static_cast<char>(telnet::kIac), static_cast<char>(telnet::kSb),
                  static_cast<char>(option)};
  // Doubling 255 in the data keeps it from being read as part of the closing IAC SE.
  out += escape_iac(data);
  out += static_cast<char>(telnet::kIac);
  out += static_cast<char>(telnet::kSe);
  return out;
}

std::string gmcp_frame(std::string_view module, std::string_view data) {
  std::string payload(module);
  if (!data.empty()) {
    payload += ' ';
    payload += data;
  }
  return subnegotiation(telnet::kGmcp, payload);
}

std::string escape_iac(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (static_cast<std::uint8_t>(c) == telnet::kIac) out += c;
  }
  return out;
}

}  // namespace korvath::sample_game
