#include "automerge_dump/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace automerge_dump {
namespace {

// {"a":[1,[],{}],"b":{"c":"x"}} written through the writer.
std::string sample(bool pretty) {
  JsonWriter w(pretty);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.raw("1");
  w.begin_array();
  w.end_array();
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("b");
  w.begin_object();
  w.key("c");
  w.string("x");
  w.end_object();
  w.end_object();
  return std::move(w).finish();
}

TEST(JsonWriter, CompactHasNoWhitespace) {
  EXPECT_EQ(sample(false), "{\"a\":[1,[],{}],\"b\":{\"c\":\"x\"}}\n");
}

TEST(JsonWriter, PrettyIndentsLikeJsonStringify) {
  EXPECT_EQ(sample(true),
            "{\n  \"a\": [\n    1,\n    [],\n    {}\n  ],\n  \"b\": {\n    \"c\": \"x\"\n  }\n}\n");
}

TEST(JsonWriter, EscapesStringsLikeJsonStringify) {
  std::string out;
  append_json_string(out, std::string("q\"b\\\b\t\n\f\r\x01\x1f\x7f \xc3\xa9\xf0\x9f\x98\x80", 19));
  EXPECT_EQ(out, "\"q\\\"b\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f \xc3\xa9\xf0\x9f\x98\x80\"");
  out.clear();
  append_json_string(out, std::string("a\0b", 3));
  EXPECT_EQ(out, "\"a\\u0000b\"");
}

}  // namespace
}  // namespace automerge_dump
