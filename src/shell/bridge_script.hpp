#pragma once
// The page side of the bridge: a script that the shell injects into the main window's own
// page before any of the page's scripts run. It defines one frozen global object,
// window.__QUARN_BRIDGE__, with
//   invoke(command, args)  -> Promise: the command's JSON result, or rejected with its error text
//   listen(event, handler) -> Promise<unlisten function>; handler({ event, id, payload }), and
//                             `failure` (its cause) beside the payload of a failure event
//   unlisten(event, id)
//   openUrl(url)           -> Promise: resolved once the system handler was started
// Messages go to the native side through the message channel named kBridgeChannel; events come
// back through kBridgeDeliver(event, payloadJsonText, failureJsonText or "").

#include <string_view>

namespace quarn::shell {

inline constexpr std::string_view kBridgeGlobal = "__QUARN_BRIDGE__";
inline constexpr std::string_view kBridgeChannel = "quarn";
inline constexpr std::string_view kBridgeDeliver = "__QUARN_DELIVER__";

std::string_view bridge_script();

}  // namespace quarn::shell
