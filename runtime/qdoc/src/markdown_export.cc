// Markdown export of the Body, for showing a document to people.
#include <algorithm>
#include <map>

#include "layout.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"

namespace quen::qdoc {
namespace {

// Inline marks rendered as Markdown, in the order they open at one position.
constexpr std::string_view kRendered[] = {"link", "bold", "italic", "strike", "code"};

int rank(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kRendered)); ++i)
    if (kRendered[i] == name) return i;
  return -1;
}

std::string opener(const InlineMark& m) {
  if (m.name == "link") return "[";
  if (m.name == "bold") return "**";
  if (m.name == "italic") return "*";
  if (m.name == "strike") return "~~";
  return "`";
}

std::string closer(const InlineMark& m) {
  if (m.name == "link") {
    const auto* href = std::get_if<std::string>(&m.value);
    return "](" + (href ? *href : std::string()) + ")";
  }
  return opener(m);
}

bool truthy(const AttrValue& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* s = std::get_if<std::string>(&v)) return !s->empty();
  return true;
}

void append_escaped(std::string& out, char32_t c, bool in_code) {
  if (in_code) {
    unicode::append_utf8(out, c);
    return;
  }
  switch (c) {
    case '\\':
    case '*':
    case '_':
    case '`':
    case '[':
    case ']':
    case '~':
    case '<':
    case '|':
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      return;
    case '\n':
      out += "\\\n";
      return;
    default:
      unicode::append_utf8(out, c);
  }
}

std::int64_t int_attr(const Block& b, std::string_view key, std::int64_t fallback) {
  auto it = b.attrs.find(std::string(key));
  if (it == b.attrs.end()) return fallback;
  if (const auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
  return fallback;
}

std::string str_attr(const Block& b, std::string_view key) {
  auto it = b.attrs.find(std::string(key));
  if (it == b.attrs.end()) return {};
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return {};
}

bool bool_attr(const Block& b, std::string_view key) {
  auto it = b.attrs.find(std::string(key));
  return it != b.attrs.end() && truthy(it->second);
}

std::string escape_line_start(std::string line) {
  // Text that would read as a heading, a list item, a quote or a rule at the start of a line.
  if (line.empty()) return line;
  char c = line[0];
  if (c == '#' || c == '>' || c == '+' || c == '-' || c == '=') return "\\" + line;
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')'))
    return line.substr(0, digits) + "\\" + line.substr(digits);
  return line;
}

void render_table(std::string& out, const std::vector<const Block*>& cells) {
  std::map<std::pair<std::int64_t, std::int64_t>, const Block*> grid;
  std::int64_t rows = 0;
  std::int64_t cols = 0;
  for (const Block* cell : cells) {
    auto row = std::max<std::int64_t>(0, int_attr(*cell, "row", 0));
    auto col = std::max<std::int64_t>(0, int_attr(*cell, "col", 0));
    grid.emplace(std::make_pair(row, col), cell);
    rows = std::max(rows, row + 1);
    cols = std::max(cols, col + 1);
  }
  auto line = [&](std::int64_t row) {
    std::string text = "|";
    for (std::int64_t col = 0; col < cols; ++col) {
      auto it = grid.find({row, col});
      std::string cell = it == grid.end() ? "" : markdown::render_inline(*it->second);
      std::replace(cell.begin(), cell.end(), '\n', ' ');
      text += " " + cell + " |";
    }
    return text;
  };
  out += line(0) + "\n|";
  for (std::int64_t col = 0; col < cols; ++col) {
    auto it = grid.find({0, col});
    std::string align = it == grid.end() ? "" : str_attr(*it->second, "align");
    out += align == "center"  ? " :---: |"
           : align == "right" ? " ---: |"
           : align == "left"  ? " :--- |"
                              : " --- |";
  }
  out += "\n";
  for (std::int64_t row = 1; row < rows; ++row) out += line(row) + "\n";
  out.pop_back();
}

}  // namespace

namespace markdown {

std::string render_inline(const Block& block) {
  bool code_block = block.kind == kCode;
  std::u32string text = unicode::to_utf32(block.text);
  if (code_block) return block.text;
  std::vector<const InlineMark*> marks;
  for (const auto& m : block.marks)
    if (rank(m.name) >= 0 && m.end > m.start && truthy(m.value)) marks.push_back(&m);

  std::string out;
  std::vector<const InlineMark*> open;
  auto active_at = [&](std::size_t pos) {
    std::vector<const InlineMark*> set;
    for (const auto* m : marks)
      if (m->start <= pos && pos < m->end) set.push_back(m);
    std::stable_sort(set.begin(), set.end(), [](const InlineMark* a, const InlineMark* b) {
      if (a->end != b->end) return a->end > b->end;  // longer spans open first
      return rank(a->name) < rank(b->name);
    });
    return set;
  };
  auto contains = [](const std::vector<const InlineMark*>& set, const InlineMark* m) {
    return std::find(set.begin(), set.end(), m) != set.end();
  };
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    auto wanted = pos < text.size() ? active_at(pos) : std::vector<const InlineMark*>{};
    // Close from the innermost outwards down to the first mark that must end here.
    std::size_t keep = 0;
    while (keep < open.size() && contains(wanted, open[keep])) ++keep;
    while (open.size() > keep) {
      out += closer(*open.back());
      open.pop_back();
    }
    for (const auto* m : wanted) {
      if (contains(open, m)) continue;
      out += opener(*m);
      open.push_back(m);
    }
    if (pos < text.size()) {
      bool in_code = std::any_of(open.begin(), open.end(),
                                 [](const InlineMark* m) { return m->name == "code"; });
      char32_t c = text[pos];
      if (c == 0xFFFC) {
        out += in_code ? "#" : "\\#";  // a field or note marker
      } else {
        append_escaped(out, c, in_code);
      }
    }
  }
  return out;
}

std::string export_document(const automerge::Document& doc, const DocMut& handle) {
  auto body = model::materialize_region(doc, handle, Region::Body);
  std::string out;
  std::map<std::int64_t, int> ordered_counter;  // per list level
  const Block* previous = nullptr;
  bool top_level_ordered = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const Block& b = body[i];
    bool tight = previous && previous->kind == b.kind && (b.kind == kListItem || b.kind == kQuote);
    // A top-level item that switches between bullets and numbers starts a list of its own.
    if (tight && b.kind == kListItem && int_attr(b, "level", 0) == 0 &&
        bool_attr(b, "ordered") != top_level_ordered)
      tight = false;
    if (previous) out += tight ? (b.kind == kQuote ? "\n>\n" : "\n") : "\n\n";
    if (b.kind != kListItem) ordered_counter.clear();

    if (b.kind == kCell) {
      std::string table = str_attr(b, "table");
      std::vector<const Block*> cells;
      std::size_t j = i;
      while (j < body.size() && body[j].kind == kCell && str_attr(body[j], "table") == table)
        cells.push_back(&body[j++]);
      render_table(out, cells);
      previous = &body[j - 1];
      i = j - 1;
      continue;
    }
    if (b.kind == kHeading) {
      auto level = std::clamp<std::int64_t>(int_attr(b, "level", 1), 1, 6);
      out += std::string(static_cast<std::size_t>(level), '#') + " " + render_inline(b);
    } else if (b.kind == kListItem) {
      auto level = std::clamp<std::int64_t>(int_attr(b, "level", 0), 0, 16);
      for (auto it = ordered_counter.begin(); it != ordered_counter.end();)
        it = it->first > level ? ordered_counter.erase(it) : std::next(it);
      out += std::string(static_cast<std::size_t>(level) * 4, ' ');
      if (level == 0) top_level_ordered = bool_attr(b, "ordered");
      if (bool_attr(b, "ordered"))
        out += std::to_string(++ordered_counter[level]) + ". ";
      else
        out += "- ";
      out += render_inline(b);
    } else if (b.kind == kQuote) {
      out += "> " + escape_line_start(render_inline(b));
    } else if (b.kind == kCode) {
      std::string lang = str_attr(b, "lang");
      out += "```" + lang + "\n" + b.text + "\n```";
    } else if (b.kind == kImage) {
      std::string src = str_attr(b, "src");
      if (auto blob = str_attr(b, "blob"); !blob.empty()) src = "blob:" + blob;
      std::string alt;
      for (char32_t c : unicode::to_utf32(str_attr(b, "alt"))) append_escaped(alt, c, false);
      out += "![" + alt + "](" + src + ")";
    } else {
      std::string text = escape_line_start(render_inline(b));
      if (bool_attr(b, "page_break_before")) out += text.empty() ? "---" : "---\n\n";
      out += text;
    }
    previous = &b;
  }
  if (!out.empty()) out += "\n";
  return out;
}

}  // namespace markdown

std::string MarkdownCodec::export_text(const automerge::Document& doc, const DocMut& handle) const {
  return markdown::export_document(doc, handle);
}

}  // namespace quen::qdoc
