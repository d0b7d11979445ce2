#include "loader/modded/processors.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "archive/zip_reader.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "core/process.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "loader/loader_profile.hpp"
#include "loader/maven.hpp"
#include "platform/platform.hpp"
#include "versions/libraries.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

bool wrapped(std::string_view s, char open, char close) {
  return s.size() >= 2 && s.front() == open && s.back() == close;
}

// The file of a bracketed coordinate; refused when it would leave the libraries folder.
Result<fs::path> coordinate_file(const fs::path& root, std::string_view coordinate) {
  return library_file(libraries_dir(root), modded_maven_path(coordinate));
}

// A jar may run only when it is a library of the installer's lists with a digest that the file
// on disk has now, or when it is byte for byte the payload of the verified installer.
Status verify_processor_jar(const fs::path& file, const ProcessorContext& ctx) {
  auto libs = libraries_dir(ctx.root);
  std::error_code ec;
  auto relative = fs::relative(file, libs, ec);
  auto rel_text = ec ? std::string() : path_to_utf8(relative);
  for (auto& c : rel_text)
    if (c == '\\') c = '/';
  for (const auto& lib : ctx.libraries) {
    if (lib.path != rel_text || !lib.sha1 || lib.sha1->empty()) continue;
    auto digest = sha1_file_hex(file);
    if (digest && *digest == ascii_lower(*lib.sha1)) return {};
  }
  if (!rel_text.empty() && matches_installer_payload(ctx.installer, rel_text, file)) return {};
  return fail(AppError::with_cause(Cause::DownloadCorrupt, "processor jar not verified: " + path_to_utf8(file),
                                   path_to_utf8(file.filename())));
}

Result<std::string> jar_main_class(const fs::path& jar) {
  auto archive = zip::Archive::open_file(jar);
  if (!archive) {
    if (archive.error().kind == ErrorKind::Io)
      return fail(AppError::within(fmt::format("open processor jar {}", path_to_utf8(jar)), archive.error()));
    return fail(archive.error());
  }
  auto index = archive->find("META-INF/MANIFEST.MF");
  const auto jar_name = path_to_utf8(jar.filename());
  if (!index) return fail(AppError::with_cause(Cause::LoaderUnusable, "processor jar missing manifest", jar_name));
  auto stream = archive->open(*index);
  if (!stream) return fail(AppError::reworded("processor jar missing manifest", stream.error()));
  auto text = stream->read_document();
  if (!text) return fail(text.error());
  auto main = manifest_main_class(*text);
  if (!main)
    return fail(AppError::with_cause(Cause::LoaderUnusable, "Main-Class not found in processor jar", jar_name));
  if (!is_valid_main_class(*main))
    return fail(AppError::with_cause(Cause::LoaderUnusable, "unsafe main class: " + *main, jar_name));
  return *main;
}

}  // namespace

std::optional<std::string> manifest_main_class(std::string_view manifest) {
  // Logical lines: a physical line that starts with a space continues the one before.
  std::vector<std::string> lines;
  while (!manifest.empty()) {
    auto nl = manifest.find('\n');
    auto line = manifest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == ' ' && !lines.empty())
      lines.back() += line.substr(1);
    else
      lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    manifest.remove_prefix(nl + 1);
  }
  for (const auto& line : lines) {
    if (!line.starts_with("Main-Class:")) continue;
    return std::string(trim(std::string_view(line).substr(11)));
  }
  return std::nullopt;
}

std::string resolve_processor_arg(const std::string& arg, const ProcessorData& data, const fs::path& root) {
  if (wrapped(arg, '{', '}')) {
    auto it = data.find(arg.substr(1, arg.size() - 2));
    return it == data.end() ? arg : it->second;
  }
  if (wrapped(arg, '[', ']')) {
    auto file = coordinate_file(root, std::string_view(arg).substr(1, arg.size() - 2));
    // A coordinate that would leave the libraries folder is passed as written.
    return file ? path_to_utf8(*file) : arg;
  }
  return arg;
}

Task<Result<ProcessorData>> build_processor_data(const Json& install_profile, const ProcessorContext& ctx) {
  ProcessorData out;
  std::map<std::string, std::string> clients;  // ascending byte order of the names
  if (auto* data = json_member(install_profile, "data"); data && data->is_object()) {
    for (const auto& [key, value] : data->items()) {
      std::string client;
      if (auto* c = json_member(value, "client"); c && c->is_string()) client = c->get<std::string>();
      clients[key] = client;
    }
  }
  for (const auto& [key, client] : clients) {
    std::string resolved = client;
    if (wrapped(client, '[', ']')) {
      auto file = coordinate_file(ctx.root, std::string_view(client).substr(1, client.size() - 2));
      if (!file) co_return fail(file.error());
      resolved = path_to_utf8(*file);
    } else if (wrapped(client, '\'', '\'')) {
      resolved = client.substr(1, client.size() - 2);
    } else if (client.starts_with('/')) {
      auto entry = client.substr(client.find_first_not_of('/') == std::string::npos ? client.size()
                                                                                    : client.find_first_not_of('/'));
      std::string file_name = entry;
      for (auto& c : file_name)
        if (c == '/' || c == '\\') c = '_';
      if (file_name.empty() || file_name == "." || file_name == ".." || file_name.find(':') != std::string::npos ||
          file_name.find('\0') != std::string::npos)
        co_return fail(AppError::other(Cause::UnsafePath, "unsafe path: " + client));
      auto target = ctx.loader_dir / path_from_utf8(file_name);
      std::error_code ec;
      if (!fs::exists(target, ec)) {
        auto installer = ctx.installer;
        auto extracted = co_await run_blocking([&] { return extract_installer_entry(installer, entry, target); });
        if (!extracted) {
          if (extracted.error() == AppError::background_task_failed())
            co_return fail(AppError::within("data extract", extracted.error()));
          co_return fail(extracted.error());
        }
      }
      resolved = path_to_utf8(target);
    }
    out[key] = resolved;
  }
  auto vid = path_from_utf8(ctx.game_version);
  out["MINECRAFT_JAR"] = path_to_utf8(ctx.root / "versions" / vid / path_from_utf8(ctx.game_version + ".jar"));
  out["SIDE"] = "client";
  out["MINECRAFT_VERSION"] = ctx.game_version;
  out["ROOT"] = path_to_utf8(ctx.root);
  out["INSTALLER"] = path_to_utf8(ctx.installer);
  out["LIBRARY_DIR"] = path_to_utf8(libraries_dir(ctx.root));
  co_return out;
}

Status run_processor(const Json& processor, const ProcessorData& data, const ProcessorContext& ctx) {
  auto* jar = json_member(processor, "jar");
  if (!jar || !jar->is_string()) return fail(AppError::other(Cause::LoaderUnusable, "processor missing jar"));
  auto jar_path = coordinate_file(ctx.root, jar->get<std::string>());
  if (!jar_path) return fail(jar_path.error());
  std::vector<fs::path> class_path{*jar_path};
  if (auto* cp = json_member(processor, "classpath"); cp && cp->is_array()) {
    for (const auto& item : *cp) {
      if (!item.is_string()) continue;
      auto file = coordinate_file(ctx.root, item.get<std::string>());
      if (!file) return fail(file.error());
      class_path.push_back(*file);
    }
  }
  for (const auto& file : class_path)
    if (auto ok = verify_processor_jar(file, ctx); !ok) return ok;
  auto main_class = jar_main_class(*jar_path);
  if (!main_class) return fail(main_class.error());

  std::string cp_text;
  for (const auto& file : class_path) {
    if (!cp_text.empty()) cp_text += platform::classpath_separator;
    cp_text += path_to_utf8(file);
  }
  ProcessOptions o;
  o.program = ctx.java;
  o.args = {"-cp", cp_text, *main_class};
  if (auto* args = json_member(processor, "args"); args && args->is_array())
    for (const auto& a : *args)
      if (a.is_string()) o.args.push_back(resolve_processor_arg(a.get<std::string>(), data, ctx.root));
  auto child = Process::spawn(o);
  if (!child) {
    spdlog::warn("the loader's installation step {} did not start: {}", *main_class, display_app_error(child.error()));
    return fail(AppError::within("processor exec", child.error()));
  }
  auto status = child->wait();
  if (!status) return fail(AppError::within("processor exec", status.error()));
  if (status->code && *status->code == 0) return {};
  // The step's exit says nothing to the player; the log keeps which step and how it ended.
  auto ended = status->code ? fmt::format("Some({})", *status->code) : fmt::format("signal {}", status->signal);
  spdlog::warn("the loader's installation step {} ended with {}", *main_class, ended);
  return fail(AppError::other(Cause::LoaderStepFailed, fmt::format("processor {} failed: {}", *main_class, ended),
                              *main_class));
}

Task<Status> run_client_processors(const Json& install_profile, const ProcessorData& data, const ProcessorContext& ctx,
                                   const ProgressReporter& progress, std::string_view loader_name) {
  auto* list = json_member(install_profile, "processors");
  if (!list || !list->is_array()) co_return Status{};
  const std::uint64_t total = list->size();
  auto stage = fmt::format("{}-processors", loader_name);
  std::uint64_t position = 0;
  for (const auto& processor : *list) {
    ++position;
    auto* sides = json_member(processor, "sides");
    if (sides && sides->is_array() && !sides->empty()) {
      bool client = false;
      for (const auto& s : *sides) client = client || (s.is_string() && s.get<std::string>() == "client");
      if (!client) continue;
    }
    auto ran = co_await run_blocking([&] { return run_processor(processor, data, ctx); });
    if (!ran) co_return ran;
    progress.emit_progress(stage, position, total);
  }
  co_return Status{};
}

std::string join_library_classpath(const fs::path& root, const std::vector<InstallerLibrary>& libraries) {
  std::string out;
  for (const auto& lib : libraries) {
    if (!out.empty()) out += platform::classpath_separator;
    out += path_to_utf8(libraries_dir(root) / path_from_utf8(lib.path));
  }
  return out;
}

std::string substitute_loader_jvm_arg(std::string_view arg, const fs::path& root, std::string_view game_version,
                                      const std::vector<InstallerLibrary>& libraries) {
  const std::pair<std::string_view, std::string> table[] = {
      {"${library_directory}", path_to_utf8(libraries_dir(root))},
      {"${version_name}", std::string(game_version)},
      {"${classpath_separator}", platform::classpath_separator},
      {"${natives_directory}", path_to_utf8(natives_dir(root))},
      {"${launcher_name}", "QuarnLauncher"},
      {"${launcher_version}", "0.17.3"},
      {"${classpath}", join_library_classpath(root, libraries)},
  };
  std::string text(arg);
  for (const auto& [key, value] : table) {
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
      out.append(text, from, at - from);
      out += value;
      from = at + key.size();
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

std::vector<std::pair<std::string, fs::path>> collect_library_paths(const fs::path& root,
                                                                    const std::vector<InstallerLibrary>& libraries) {
  std::vector<std::pair<std::string, fs::path>> out;
  for (const auto& lib : libraries)
    out.emplace_back(library_key(lib.name), libraries_dir(root) / path_from_utf8(lib.path));
  return out;
}

}  // namespace quarn
