// The names of the events the back end emits to the page that more than one part
// reads: the emitters in app/ and the shell's session replay. And a received line
// on its way to the page, encoded only in the form a receiver asks for.
// Plain constants and an interface; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvath {

inline constexpr std::string_view kMudOutputEvent = "mud-output";
inline constexpr std::string_view kTriggerMatchesEvent = "trigger-matches";
inline constexpr std::string_view kEchoModeEvent = "echo-mode";
inline constexpr std::string_view kMudStatusEvent = "mud-status";
inline constexpr std::string_view kLocalEchoEvent = "local-echo";
inline constexpr std::string_view kLocalMessageEvent = "local-message";
inline constexpr std::string_view kCommandSentEvent = "command-sent";
// The shell's replay of a line the page showed itself (a typed command's echo, a
// notice of the page): {"kind":"echo"|"system","text":T[,"color":C]}.
inline constexpr std::string_view kShownLineEvent = "shown-line";

// "mud-status" payloads (JSON texts) that the replay tells apart.
inline constexpr std::string_view kStatusConnected = "\"connected\"";
inline constexpr std::string_view kStatusMxpEnabled = "\"mxp-enabled\"";

// A line of the game's output, emitted as "mud-output". Valid only during the
// emit call that hands it over.
class ReceivedLine {
 public:
  virtual ~ReceivedLine() = default;
  // {"type":"line","line_id":N,"segments":[{"text":T,"fg":F,"bg":B,"bold":X,
  // "italic":Y,"underline":Z[,"interactable":{...}]},...]}
  virtual std::string payload_json() const = 0;
  // The page's short form of the same line, [N,[[T,F,B,FLAGS[,{...}]],...]] with
  // FLAGS = bold 1 + italic 2 + underline 4: less than half the bytes.
  virtual std::string short_json() const = 0;
};

}  // namespace korvath
