// A streaming JSON writer whose output matches JSON.stringify byte for byte: compact, or
// indented by two spaces like JSON.stringify(value, null, 2).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace automerge_dump {

class JsonWriter {
 public:
  explicit JsonWriter(bool pretty = false) : pretty_(pretty) {}

  void begin_object() { open('{', true); }
  void end_object() { close('}'); }
  void begin_array() { open('[', false); }
  void end_array() { close(']'); }
  void key(std::string_view name);
  void string(std::string_view text);
  // A literal token written as given: numbers, true, false, null.
  void raw(std::string_view token);

  // The text written so far, ending in a newline.
  std::string finish() &&;

 private:
  struct Level {
    bool is_object;
    bool empty;
  };
  void open(char bracket, bool is_object);
  void close(char bracket);
  void before_value();
  void newline_and_indent(std::size_t depth);

  bool pretty_;
  bool after_key_ = false;
  std::vector<Level> levels_;
  std::string out_;
};

// `text` as a JSON string literal, escaped as JSON.stringify escapes it.
void append_json_string(std::string& out, std::string_view text);

}  // namespace automerge_dump
