#include <gtest/gtest.h>

#include "handlers/instance.hpp"
#include "instance/instance.hpp"

using namespace quarn;

namespace {

InstanceStore store_named(std::initializer_list<std::string> names) {
  InstanceStore s;
  for (const auto& n : names) s.create(n, "1.21", 1024, 4096);
  return s;
}

TEST(DuplicateName, OneTrailingCounterIsReplacedByTheFirstFreeOne) {
  struct Row {
    std::string source;
    std::string copy;
  };
  const std::vector<Row> rows = {
      {"Survival", "Survival (1)"},
      {"Survival (1)", "Survival (2)"},  // the source itself holds "Survival (1)"
      {"Survival (0)", "Survival (1)"},
      {"Survival (007)", "Survival (1)"},
      {"Survival (2)   ", "Survival (1)"},
      {"Survival (2)\t\n", "Survival (1)"},
      {"Survival (2)\u00a0\u3000", "Survival (1)"},  // Unicode white space is trimmed too
      {"Survival ()", "Survival () (1)"},
      {"Survival (x)", "Survival (x) (1)"},
      {"Survival(3)", "Survival(3) (1)"},
      {"Survival (1) (2)", "Survival (1) (1)"},
      {"Survival (1 (2)", "Survival (1 (1)"},
      {"Survival  (4)", "Survival  (1)"},
      {" (5)", " (1)"},
      {"", " (1)"},
      {" \t ", " (1)"},
      {"Über (3)", "Über (1)"},
  };
  for (const auto& row : rows) {
    auto store = store_named({row.source});
    EXPECT_EQ(duplicate_name(store, row.source), row.copy) << '"' << row.source << '"';
  }
}

TEST(DuplicateName, TakenNamesMoveTheCounterOn) {
  auto store = store_named({"Survival", "Survival (1)", "Survival (2)"});
  EXPECT_EQ(duplicate_name(store, "Survival"), "Survival (3)");
  EXPECT_EQ(duplicate_name(store, "Survival (2)"), "Survival (3)");
  // Names are compared byte for byte: another case does not take a name.
  auto cased = store_named({"Survival", "survival (1)"});
  EXPECT_EQ(duplicate_name(cased, "Survival"), "Survival (1)");
}

TEST(InstanceRam, FloorAndOrder) {
  struct Row {
    std::uint32_t min, max, stored_min, stored_max;
  };
  const std::vector<Row> rows = {
      {1024, 4096, 1024, 4096}, {100, 50, 256, 256},
      {0, 0, 256, 256},         {256, 0, 256, 256},
      {200, 1024, 256, 1024},   {4096, 1024, 4096, 4096},
      {300, 299, 300, 300},     {4294967295u, 0, 4294967295u, 4294967295u},
  };
  for (const auto& r : rows)
    EXPECT_EQ(floor_instance_ram(r.min, r.max), (RamRange{r.stored_min, r.stored_max})) << r.min << ", " << r.max;
}

}  // namespace
