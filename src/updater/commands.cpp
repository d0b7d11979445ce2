#include "updater/commands.hpp"

namespace quarn {

Json to_reply_json(const UpdateInfo& v) {
  Json j = Json::object();
  j["current_version"] = v.current_version;
  j["latest_version"] = v.latest_version;
  j["download_url"] = v.download_url;
  j["notes"] = v.notes ? Json(*v.notes) : Json(nullptr);
  j["update_available"] = v.update_available;
  return j;
}

}  // namespace quarn
