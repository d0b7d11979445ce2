#include "shell/shell.hpp"

namespace quarn::shell {

AppContext build_app_context() {
  AppContext c;
  c.package = PackageInfo{
      .name = "Quarn Launcher",
      .version = QUARN_VERSION,
      .authors = "quarn",
      .description = "Quarn Minecraft Launcher",
      .unit_name = "quarn-launcher",
  };
  c.product_name = "Quarn Launcher";
  c.version = QUARN_VERSION;
  c.identifier = "app.quarn.launcher";
  c.main_window = WindowSettings{
      .label = "main",
      .url = "index.html",
      .title = "Quarn Launcher",
      .width = 1200,
      .height = 760,
      .min_width = 960,
      .min_height = 600,
  };
  c.page_files = embedded_page_files();
  c.icons = embedded_window_icons();
  c.content_security_policy =
      "default-src 'self'; "
      "script-src 'self'; "
      "style-src 'self' 'unsafe-inline'; "
      "img-src * data: blob:; "
      "media-src * data: blob:; "
      "font-src 'self' data:; "
      "connect-src * data: blob:; "
      "worker-src 'self' blob:; "
      "object-src 'none'; "
      "frame-src 'none'; "
      "base-uri 'none'; "
      "form-action 'none'";
  return c;
}

}  // namespace quarn::shell
