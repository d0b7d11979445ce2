#pragma once
// One game installation ("Modpack" in the page), the list of them and instances.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "core/time.hpp"

namespace quarn {

enum class Loader { Vanilla, Fabric, Forge, Quilt, NeoForge };

std::string_view loader_name(Loader l);
JsonResult<Loader> read_loader(const Json& v);

struct ModpackRef {
  std::string project_id;
  std::string version_id;
  std::string version_number;
  std::string name;
  std::optional<std::string> icon_url;

  bool operator==(const ModpackRef&) const = default;
};

struct Instance {
  std::string id;
  std::string name;
  std::string version_id;
  Loader loader = Loader::Vanilla;
  std::uint32_t min_ram_mb = 0;
  std::uint32_t max_ram_mb = 0;
  Instant created_at{};
  std::optional<Instant> last_played;
  std::optional<ModpackRef> modpack;
  bool pvp_boost_enabled = false;
  bool pvp_settings_enabled = false;

  bool operator==(const Instance&) const = default;
};

struct InstanceStore {
  std::vector<Instance> instances;

  // The new record is appended and returned.
  Instance& create(std::string name, std::string version_id, std::uint32_t min_ram_mb, std::uint32_t max_ram_mb);
  // Removes every record with the id; an unknown id changes nothing.
  void remove(std::string_view id);
  // A copy of the new record, or nothing when no record has the id.
  std::optional<Instance> duplicate(std::string_view id);
};

Instance* find_instance(InstanceStore& store, std::string_view id);

// Whether `id` has the one form the launcher gives instance ids: a version-4 UUID in its
// 36-character lower-case form. An id names a folder, and a file system may read other texts
// as the same folder (Windows drops a trailing dot or blank) or as none of its own ("..").
bool is_instance_id(std::string_view id);
// The JSON form of an instance id given from outside (a command's argument): a string of the
// form above, anything else refused with a text naming it.
JsonResult<std::string> read_instance_id(const Json& v);

// A name must show something: one that is empty or only white space (Unicode White_Space) and
// invisible characters (Default_Ignorable_Code_Point: zero-width space, U+FEFF, ...) is
// refused, as the page refuses it, with Other "instance name is empty or blank". Blanks around
// a visible name are kept as they are.
Status check_instance_name(std::string_view name);
inline Instance clone_instance(const Instance& i) { return i; }

// The name of a copy: the base name (one trailing " (N)" removed) and the first free counter.
std::string duplicate_name(const InstanceStore& store, std::string_view source_name);

Json instance_to_json(const Instance& i);
JsonResult<Instance> instance_from_json(const Json& v);
Json instance_store_to_json(const InstanceStore& s);
JsonResult<InstanceStore> parse_instance_store(std::string_view text);

// Writes instances.json whole and atomically. The caller holds the instances lock.
Task<Status> save_instances(const std::filesystem::path& root, const InstanceStore& store);
// Saves `next` and only then makes it the store: a failed save leaves `store` as it was and is
// the result. Every change of the store goes through here, made on a copy. The caller holds the
// instances lock.
Task<Status> commit_instances(const std::filesystem::path& root, InstanceStore& store, InstanceStore next);

}  // namespace quarn
