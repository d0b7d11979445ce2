#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/json.hpp"

using namespace quarn;

TEST(StrictJson, RefusesWhatALenientParserWouldAccept) {
  const char* refused[] = {
      "{\"a\":1,\"a\":2}",          // duplicate key
      "{\"o\":{\"k\":1,\"k\":1}}",  // duplicate key in a nested object
      "\xEF\xBB\xBF{}",             // byte-order mark
      "{} x",                       // trailing text
      "{\"s\":\"\xC3\x28\"}",       // invalid UTF-8
      "",                           // nothing
  };
  for (const char* text : refused) EXPECT_FALSE(parse_json(text)) << text;
  EXPECT_TRUE(parse_json("\xEF\xBB\xBF{}", {.allow_bom = true}));
  EXPECT_EQ(parse_json(std::string(100000, '[') + std::string(100000, ']')).error(), "recursion limit exceeded");
  EXPECT_TRUE(parse_json(std::string(200, '[') + std::string(200, ']')));
  EXPECT_TRUE(parse_json(" {\"a\":[1,{\"a\":2}]}\r\n\t "));
}

TEST(StrictJson, KeepsDocumentOrder) {
  auto doc = parse_json(R"({"z":1,"a":2,"m":{"y":1,"b":2}})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(to_compact(*doc), R"({"z":1,"a":2,"m":{"y":1,"b":2}})");
}

TEST(StrictJson, ALargeObjectKeepsItsOrder) {
  std::string text = "{";
  for (int i = 4000; i > 0; --i) text += (i == 4000 ? "" : ",") + fmt::format(R"("k{}":{})", i, i);
  text += "}";
  auto doc = parse_json(text);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->size(), 4000u);
  EXPECT_EQ(doc->begin().key(), "k4000");
  EXPECT_EQ((*doc)["k1"], 1);
  EXPECT_EQ(to_compact(*doc), text);
}

// Documents of outside services may repeat a key: the later value wins where the first stood,
// and which object repeated which names is told beside the document, not inside it.
TEST(StrictJson, RepeatedKeysAreNotedBesideTheDocument) {
  auto doc =
      parse_json_with_repeats(R"({"a":1,"o":{"k":1,"x":0,"k":2,"k":3},"a":{"n":1,"n":2},"l":[{"q":1,"q":2}],"a":4})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(to_compact(doc->value), R"({"a":4,"o":{"k":3,"x":0},"l":[{"q":2}]})");
  EXPECT_EQ(std::vector<std::string>(doc->repeated.in(doc->value).begin(), doc->repeated.in(doc->value).end()),
            std::vector<std::string>{"a"});
  auto names = [&](const Json& v) {
    auto in = doc->repeated.in(v);
    return std::vector<std::string>(in.begin(), in.end());
  };
  EXPECT_EQ(names(doc->value["o"]), std::vector<std::string>{"k"});
  EXPECT_EQ(names(doc->value["l"][0]), std::vector<std::string>{"q"});
  EXPECT_TRUE(names(doc->value["l"]).empty());
  EXPECT_TRUE(names(doc->value["a"]).empty()) << "a scalar repeats nothing";
  // The notes stay with the objects when the document moves.
  JsonDocument moved = std::move(*doc);
  EXPECT_EQ(moved.repeated.in(moved.value["o"]).size(), 1u);
  // A copy is another document: nothing is noted for it.
  Json copy = moved.value;
  EXPECT_TRUE(moved.repeated.in(copy["o"]).empty());
  // The strict reader still refuses the same text.
  EXPECT_EQ(parse_json(R"({"a":1,"a":2})").error(), "duplicate field `a`");
  // What was noted within a value that a repeated key replaced goes with it.
  auto replaced = parse_json_with_repeats(R"({"a":{"n":1,"n":2},"a":{"m":1},"b":[{"z":1,"z":2}]})");
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(replaced->repeated.in(replaced->value["a"]).empty());
  EXPECT_EQ(replaced->repeated.in(replaced->value["b"][0]).size(), 1u);
  auto clean = parse_json_with_repeats(R"({"a":{"b":1}})");
  ASSERT_TRUE(clean);
  EXPECT_TRUE(clean->repeated.empty());
}

TEST(StrictJson, U32AcceptsOnlyExactIntegersInRange) {
  struct Case {
    const char* text;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"0", true, ""},
      {"4294967295", true, ""},
      {"4294967296", false, "invalid value: integer `4294967296`, expected u32"},
      {"-1", false, "invalid value: integer `-1`, expected u32"},
      {"2048.0", false, "invalid type: floating point `2048.0`, expected u32"},
      {"2048.5", false, "invalid type: floating point `2048.5`, expected u32"},
      {"1e3", false, "invalid type: floating point `1000.0`, expected u32"},
      {"\"5\"", false, "invalid type: string \"5\", expected u32"},
      {"null", false, "invalid type: null, expected u32"},
      {"true", false, "invalid type: boolean `true`, expected u32"},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.text);
    ASSERT_TRUE(v) << c.text;
    auto r = json_u32(*v);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(RecordReader, ReportsInDocumentOrderThenMissingInDeclarationOrder) {
  struct R {
    std::string a;
    std::uint32_t b = 0;
    std::optional<std::string> c;
    bool d = true;
  };
  auto read = [](const char* text) -> JsonResult<R> {
    R r;
    auto doc = parse_json(text);
    if (!doc) return std::unexpected(doc.error());
    RecordReader rr(*doc, "R");
    rr.required("a", r.a, as_string())
        .required("b", r.b, as_u32())
        .optional("c", r.c, as_string())
        .defaulted("d", r.d, as_bool(), false);
    if (auto ok = rr.finish(); !ok) return std::unexpected(ok.error());
    return r;
  };
  EXPECT_EQ(read("{}").error(), "missing field `a`");
  EXPECT_EQ(read(R"({"a":"x"})").error(), "missing field `b`");
  EXPECT_EQ(read(R"({"b":-1})").error(), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read(R"({"a":"x","b":1,"d":null})").error(), "invalid type: null, expected a boolean");
  EXPECT_EQ(read("[]").error(), "invalid type: sequence, expected struct R");
  auto ok = read(R"({"zz":[1,{"q":null}],"b":7,"a":"x","c":null})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->a, "x");
  EXPECT_EQ(ok->b, 7u);
  EXPECT_FALSE(ok->c);
  EXPECT_FALSE(ok->d);  // missing → its default
}

TEST(JsonWriters, PrettyUsesTwoSpacesAndNoFinalNewline) {
  auto doc = parse_json(R"({"instances":[],"o":{"k":"a\"b\\c\nd","n":null}})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(to_pretty(*doc),
            "{\n  \"instances\": [],\n  \"o\": {\n    \"k\": \"a\\\"b\\\\c\\nd\",\n    \"n\": null\n  }\n}");
  EXPECT_EQ(to_compact(Json("Grüße ✓")), "\"Grüße ✓\"");
}
