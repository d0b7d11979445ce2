// Library rules, library keys and the class path, on small hand-made descriptions.

#include <gtest/gtest.h>

#include "versions/libraries.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The os part is set only when a name, arch or version is given. So rule("allow") carries no os at
// all, which is different from an os whose fields are all empty.
Rule rule(std::string action, std::optional<std::string> os_name = std::nullopt,
          std::optional<std::string> arch = std::nullopt, std::optional<std::string> version = std::nullopt,
          bool with_os = true) {
  Rule r{std::move(action), std::nullopt};
  if (with_os && (os_name || arch || version)) r.os = RuleOs{std::move(os_name), std::move(arch), std::move(version)};
  return r;
}

// Rules pass through untouched, so a missing list and an empty one stay distinct.
Library lib_with(std::optional<std::vector<Rule>> rules) {
  Library l;
  l.name = "g:a:1";
  l.rules = std::move(rules);
  return l;
}

// The starting answer is a refusal once a rule list exists, and a rule for another platform leaves
// the answer so far alone. On windows, allow followed by disallow osx stays allowed because the
// second rule does not apply.
TEST(LibraryRules, TheLastApplyingRuleDecides) {
  const RulePlatform windows{"windows", "x86_64"};
  struct Case {
    const char* what;
    std::optional<std::vector<Rule>> rules;
    bool allowed;
  };
  // An os without any field sets no condition, so this rule applies on windows too and overturns
  // the allow before it.
  Rule empty_os{"disallow", RuleOs{}};
  // A missing list allows and an empty one refuses. The allow with version "^6\\." still counts,
  // so a version pattern does not keep a rule from applying. Names compare by exact case:
  // "Windows" does not match "windows".
  const Case cases[] = {
      {"no rules", std::nullopt, true},
      {"empty rule list", std::vector<Rule>{}, false},
      {"allow, then disallow osx", std::vector<Rule>{rule("allow"), rule("disallow", "osx")}, true},
      {"allow osx only", std::vector<Rule>{rule("allow", "osx")}, false},
      {"disallow windows", std::vector<Rule>{rule("disallow", "windows")}, false},
      {"disallow with only a version", std::vector<Rule>{rule("disallow", std::nullopt, std::nullopt, "^10\\.")},
       false},
      {"allow with only a version", std::vector<Rule>{rule("allow", std::nullopt, std::nullopt, "^6\\.")}, true},
      {"allow, then disallow with an empty os", std::vector<Rule>{rule("allow"), empty_os}, false},
      {"name Windows with capital W", std::vector<Rule>{rule("allow", "Windows")}, false},
      {"arch x86", std::vector<Rule>{rule("allow", "windows", "x86")}, false},
      {"arch x86_64", std::vector<Rule>{rule("allow", "windows", "x86_64")}, true},
      {"action Allow with capital A", std::vector<Rule>{rule("Allow")}, false},
      {"disallow, then allow windows", std::vector<Rule>{rule("disallow"), rule("allow", "windows")}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(library_rules_allow(lib_with(c.rules), windows), c.allowed) << c.what;

  // The platform's own name decides on this computer.
  EXPECT_TRUE(library_rules_allow(lib_with(std::vector<Rule>{rule("allow", current_rule_platform().os_name)})));
  // The allow comes first so that the refusal can come only from the second rule applying; a lone
  // disallow would be refused either way.
  EXPECT_FALSE(library_rules_allow(
      lib_with(std::vector<Rule>{rule("allow"), rule("disallow", current_rule_platform().os_name)})));
}

TEST(LibraryKey, DropsTheVersionAndKeepsTheClassifier) {
  // With three or more parts, the third is dropped and the fourth is kept if present; a fifth is
  // dropped too. Empty parts count: "::" is three empty parts and leaves ":". With fewer than
  // three parts the name comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"org.lwjgl:lwjgl:3.3.3", "org.lwjgl:lwjgl"},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows", "org.lwjgl:lwjgl:natives-windows"},
      {"a:b:c:d:e", "a:b:d"},
      {"a::c", "a:"},
      {"a:b", "a:b"},
      {"plain", "plain"},
      {"", ""},
      {"::", ":"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(library_key(name), key) << name;
}

TEST(ClassPath, AllowedArtifactsInOrderThenTheClientJar) {
  VersionMeta meta;
  for (int i = 0; i < 30; ++i) {
    Library l;
    l.name = "g:lib" + std::to_string(i) + ":1";
    // Indexes 3, 13 and 23 get no artifact, which leaves 27 of the 30 libraries on the class path.
    if (i % 10 != 3) {
      l.downloads = LibraryDownloads{Artifact{"g/lib" + std::to_string(i) + ".jar", "u", "s", 1}, std::nullopt};
    } else if (i == 13) {
      l.downloads = LibraryDownloads{};  // downloads without an artifact
    }
    meta.libraries.push_back(l);
  }
  Library other_os;
  other_os.name = "g:mac-only:1";
  other_os.rules = std::vector<Rule>{rule("allow", "osx")};
  other_os.downloads = LibraryDownloads{Artifact{"g/mac.jar", "u", "s", 1}, std::nullopt};
  // Placed between lib4 and lib5, so a refused library is skipped in the middle of the list, not
  // just at its end.
  meta.libraries.insert(meta.libraries.begin() + 5, other_os);
  Library nested;
  nested.name = "a:b:1:natives";
  nested.downloads = LibraryDownloads{Artifact{"a/b/c.jar", "u", "s", 1}, std::nullopt};
  meta.libraries.push_back(nested);
  meta.libraries.push_back(nested);  // duplicates stay

  const fs::path root = "/r";
  auto cp = build_classpath(meta, root, "1.0");
  // 27 libraries with an artifact, the nested one twice, and the client jar.
  ASSERT_EQ(cp.size(), 27u + 2 + 1);
  EXPECT_EQ(cp[0].key, "g:lib0");
  EXPECT_EQ(cp[0].path, root / "libraries" / "g" / "lib0.jar");
  EXPECT_EQ(cp[3].key, "g:lib4");  // lib3 has no downloads
  EXPECT_EQ(cp[27].key, "a:b:natives");
  EXPECT_EQ(cp[27].path, root / "libraries" / "a" / "b" / "c.jar");
  EXPECT_EQ(cp[28].path, cp[27].path);
  EXPECT_EQ(cp.back().key, "");
  // The id in meta is never set here, so both uses of "1.0" in this path come from the third
  // argument.
  EXPECT_EQ(cp.back().path, root / "versions" / "1.0" / "1.0.jar");
}

}  // namespace
}  // namespace quarn
