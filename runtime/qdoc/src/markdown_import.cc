// Markdown import: md4c parses the text (GitHub dialect); the callbacks collect blocks with
// their marks in memory, and the blocks are then written into the document one after another.
#include <md4c.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>

#include "block_run.h"
#include "layout.h"
#include "order_cache.h"
#include "quen/base/ascii.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/blobstore.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"

namespace quen::qdoc {
namespace {

using PendingBlock = detail::NewBlock;

struct OpenSpan {
  std::string name;
  AttrValue value;
  std::size_t start = 0;
};

struct ListLevel {
  bool ordered = false;
};

std::string decode_entity(std::string_view entity) {
  if (entity.size() >= 3 && entity[0] == '&' && entity[1] == '#') {
    bool hex = entity[2] == 'x' || entity[2] == 'X';
    std::string digits(entity.substr(hex ? 3 : 2));
    if (!digits.empty() && digits.back() == ';') digits.pop_back();
    char* end = nullptr;
    unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    std::string out;
    if (digits.empty() || *end != '\0' || code == 0 || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      code = 0xFFFD;
    unicode::append_utf8(out, static_cast<char32_t>(code));
    return out;
  }
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&apos;", "'"},
      {"&nbsp;", "\xC2\xA0"},
      {"&copy;", "\xC2\xA9"},
      {"&mdash;", "\xE2\x80\x94"},
      {"&ndash;", "\xE2\x80\x93"},
      {"&hellip;", "\xE2\x80\xA6"}};
  for (auto [name, text] : kNamed)
    if (name == entity) return std::string(text);
  return std::string(entity);
}

// Links from imported text keep only web, mail and in-document targets (and relative paths);
// any other scheme ("javascript:", "file:", ...) is dropped and its text stays plain.
bool safe_link(std::string_view href) {
  auto colon = href.find(':');
  if (colon == std::string_view::npos) return true;
  auto first_separator = href.find_first_of("/?#");
  if (first_separator != std::string_view::npos && first_separator < colon) return true;
  const std::string scheme = ascii_lower(href.substr(0, colon));
  return scheme == "https" || scheme == "http" || scheme == "mailto";
}

std::string attribute_text(const MD_ATTRIBUTE& attr) {
  std::string out;
  if (attr.size == 0 || attr.substr_offsets == nullptr) return out;
  for (int i = 0; attr.substr_offsets[i] < attr.size; ++i) {
    std::string_view piece(attr.text + attr.substr_offsets[i],
                           attr.substr_offsets[i + 1] - attr.substr_offsets[i]);
    if (attr.substr_types[i] == MD_TEXT_ENTITY)
      out += decode_entity(piece);
    else if (attr.substr_types[i] == MD_TEXT_NULLCHAR)
      out += "\xEF\xBF\xBD";
    else
      out += piece;
  }
  return out;
}

// The blocks it collects view their text where it lies: most paragraphs are one piece of the
// input, so only texts made of several pieces, or of decoded ones, are copied, into strings
// the collector keeps. Blocks taken from it are valid while it and the input are.
class Collector {
 public:
  Collector(MutCtx& ctx, std::string_view input) : ctx_(ctx), input_(input) {}

  // Room for the blocks a text of `lines` lines may give (at most about one per line), so
  // that a long import does not move its blocks again and again as they pile up; capped, as
  // a text of many empty lines gives few blocks.
  void expect_lines(std::size_t lines) { blocks_.reserve(std::min<std::size_t>(lines, 1 << 18)); }

  std::vector<PendingBlock> take() {
    flush();
    return std::move(blocks_);
  }

  int enter_block(MD_BLOCKTYPE type, void* detail) {
    switch (type) {
      case MD_BLOCK_DOC:
      case MD_BLOCK_THEAD:
      case MD_BLOCK_TBODY:
        break;
      case MD_BLOCK_QUOTE:
        flush();
        ++quote_depth_;
        break;
      case MD_BLOCK_UL:
      case MD_BLOCK_OL:
        flush();
        lists_.push_back(ListLevel{type == MD_BLOCK_OL});
        break;
      case MD_BLOCK_LI:
        flush();
        items_.push_back(false);
        break;
      case MD_BLOCK_HR:
        flush();
        start(kParagraph);
        current_->attrs()["page_break_before"] = true;
        flush(true);
        break;
      case MD_BLOCK_H:
        flush();
        start(kHeading);
        current_->attrs()["level"] =
            static_cast<std::int64_t>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        break;
      case MD_BLOCK_CODE: {
        flush();
        start(kCode);
        auto lang = attribute_text(static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->lang);
        if (!lang.empty()) current_->attrs()["lang"] = lang;
        in_code_block_ = true;
        break;
      }
      case MD_BLOCK_HTML:
      case MD_BLOCK_P:
        flush();
        break;
      case MD_BLOCK_TABLE:
        flush();
        table_id_ = ctx_.ids.mint();
        row_ = -1;
        break;
      case MD_BLOCK_TR:
        ++row_;
        col_ = -1;
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: {
        flush();
        ++col_;
        start(kCell);
        current_->attrs()["table"] = table_id_;
        current_->attrs()["row"] = static_cast<std::int64_t>(row_);
        current_->attrs()["col"] = static_cast<std::int64_t>(col_);
        auto align = static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align;
        if (align == MD_ALIGN_LEFT) current_->attrs()["align"] = std::string("left");
        if (align == MD_ALIGN_CENTER) current_->attrs()["align"] = std::string("center");
        if (align == MD_ALIGN_RIGHT) current_->attrs()["align"] = std::string("right");
        break;
      }
    }
    return 0;
  }

  int leave_block(MD_BLOCKTYPE type, void*) {
    switch (type) {
      case MD_BLOCK_QUOTE:
        flush();
        --quote_depth_;
        break;
      case MD_BLOCK_UL:
      case MD_BLOCK_OL:
        flush();
        if (!lists_.empty()) lists_.pop_back();
        break;
      case MD_BLOCK_LI:
        if (!items_.empty() && !items_.back() && !current_)
          start(leaf_kind());  // an empty item is still an item
        flush(true);
        if (!items_.empty()) items_.pop_back();
        break;
      case MD_BLOCK_CODE:
        if (current_ && !current_->text.empty() && current_->text.back() == '\n') {
          current_->text.remove_suffix(1);
          if (owned_text_) owned_text_->pop_back();
          --current_->length;
        }
        flush(true);
        in_code_block_ = false;
        break;
      case MD_BLOCK_H:
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        flush(true);
        break;
      case MD_BLOCK_P:
      case MD_BLOCK_HTML:
        flush();
        break;
      default:
        break;
    }
    return 0;
  }

  int enter_span(MD_SPANTYPE type, void* detail) {
    switch (type) {
      case MD_SPAN_EM:
        open_span("italic", true);
        break;
      case MD_SPAN_STRONG:
        open_span("bold", true);
        break;
      case MD_SPAN_CODE:
        open_span("code", true);
        break;
      case MD_SPAN_DEL:
        open_span("strike", true);
        break;
      case MD_SPAN_U:
        open_span("underline", true);
        break;
      case MD_SPAN_A:
        open_span("link", attribute_text(static_cast<MD_SPAN_A_DETAIL*>(detail)->href));
        break;
      case MD_SPAN_IMG:
        begin_image(attribute_text(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src));
        break;
      default:
        break;
    }
    return 0;
  }

  int leave_span(MD_SPANTYPE type, void*) {
    if (type == MD_SPAN_IMG) {
      end_image();
      return 0;
    }
    if (image_depth_ > 0) return 0;
    std::string_view name;
    switch (type) {
      case MD_SPAN_EM:
        name = "italic";
        break;
      case MD_SPAN_STRONG:
        name = "bold";
        break;
      case MD_SPAN_CODE:
        name = "code";
        break;
      case MD_SPAN_DEL:
        name = "strike";
        break;
      case MD_SPAN_U:
        name = "underline";
        break;
      case MD_SPAN_A:
        name = "link";
        break;
      default:
        return 0;
    }
    close_span(name);
    return 0;
  }

  int text(MD_TEXTTYPE type, std::string_view piece) {
    std::string decoded;
    std::string_view shown = piece;
    switch (type) {
      case MD_TEXT_ENTITY:
        decoded = decode_entity(piece);
        shown = decoded;
        break;
      case MD_TEXT_NULLCHAR:
        shown = "\xEF\xBF\xBD";
        break;
      case MD_TEXT_BR:
        if (!in_code_block_) shown = "\n";
        break;
      case MD_TEXT_SOFTBR:
        shown = " ";
        break;
      default:
        break;
    }
    if (image_depth_ > 0) {
      image_alt_ += shown;
      return 0;
    }
    if (!current_) start(leaf_kind());
    append_text(shown);
    current_->length += unicode::scalar_count(shown);
    return 0;
  }

 private:
  std::string_view leaf_kind() const {
    if (!items_.empty()) return kListItem;
    if (quote_depth_ > 0) return kQuote;
    return kParagraph;
  }

  void start(std::string_view kind) {
    current_ = PendingBlock{.kind = kind};
    owned_text_ = nullptr;
    if (current_->kind == kListItem) {
      current_->attrs()["level"] =
          static_cast<std::int64_t>(lists_.empty() ? 0 : lists_.size() - 1);
      current_->attrs()["ordered"] = !lists_.empty() && lists_.back().ordered;
    }
    // Spans still open continue in the new block.
    for (auto& span : spans_) span.start = 0;
  }

  // Ends the current block. An empty block is kept only when `keep_empty` (headings, cells,
  // list items and code blocks exist even without text).
  void flush(bool keep_empty = false) {
    if (!current_) return;
    for (const auto& span : spans_) add_mark(span, current_->length);
    if (keep_empty || current_->length > 0) {
      if (current_->kind == kListItem && !items_.empty()) items_.back() = true;
      blocks_.push_back(std::move(*current_));
    }
    current_.reset();
    owned_text_ = nullptr;
  }

  bool in_input(std::string_view piece) const {
    const std::less_equal<const char*> at_most;
    return at_most(input_.data(), piece.data()) &&
           at_most(piece.data() + piece.size(), input_.data() + input_.size());
  }

  // Adds to the current block's text: the view grows while the pieces follow one another in
  // the input; else the text moves into a string of its own.
  void append_text(std::string_view piece) {
    std::string_view& text = current_->text;
    if (!owned_text_) {
      if (text.empty() && in_input(piece)) {
        text = piece;
        return;
      }
      if (in_input(piece) && text.data() + text.size() == piece.data()) {
        text = std::string_view(text.data(), text.size() + piece.size());
        return;
      }
      owned_text_ = &owned_texts_.emplace_back(text);
    }
    owned_text_->append(piece);
    text = *owned_text_;
  }

  void open_span(std::string name, AttrValue value) {
    if (image_depth_ > 0) return;
    if (!current_) start(leaf_kind());
    spans_.push_back(OpenSpan{std::move(name), std::move(value), current_->length});
  }

  void close_span(std::string_view name) {
    for (auto it = spans_.rbegin(); it != spans_.rend(); ++it) {
      if (it->name != name) continue;
      if (current_) add_mark(*it, current_->length);
      spans_.erase(std::next(it).base());
      return;
    }
  }

  void add_mark(const OpenSpan& span, std::size_t end) {
    if (!current_ || span.start >= end) return;
    if (span.name == "link" && !safe_link(std::get<std::string>(span.value))) return;
    current_->marks().push_back(InlineMark{span.name, span.value, span.start, end});
  }

  // An image becomes a block of its own: the text before it and after it stay paragraphs.
  void begin_image(std::string src) {
    if (image_depth_++ > 0) return;
    // Table cells keep their grid: an image inside a cell leaves only its alt text there.
    image_in_cell_ = current_ && current_->kind == kCell;
    if (!image_in_cell_) flush();
    image_src_ = std::move(src);
    image_alt_.clear();
  }

  void end_image() {
    if (--image_depth_ > 0) return;
    if (image_in_cell_) {
      text(MD_TEXT_NORMAL, image_alt_);
      return;
    }
    PendingBlock image{.kind = kImage};
    image.attrs()["alt"] = image_alt_;
    if (image_src_.starts_with("blob:")) {
      image.attrs()["blob"] = image_src_.substr(5);
    } else if (auto bytes = data_url_bytes(image_src_)) {
      if (auto hash = DocMut::put_blob(ctx_, *bytes)) {
        image.attrs()["blob"] = *hash;
        auto size = blobstore::sniff(*bytes);
        if (size.width > 0 && size.height > 0) {
          image.attrs()["width"] = static_cast<std::int64_t>(size.width);
          image.attrs()["height"] = static_cast<std::int64_t>(size.height);
        }
      }
    } else {
      image.attrs()["src"] = image_src_;
    }
    blocks_.push_back(std::move(image));
    // Text after the image starts a new block of the surrounding kind.
    if (!items_.empty()) items_.back() = true;
  }

  static std::optional<std::vector<std::uint8_t>> data_url_bytes(std::string_view url) {
    if (!url.starts_with("data:")) return std::nullopt;
    auto comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    if (url.substr(0, comma).find(";base64") == std::string_view::npos) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : url.substr(comma + 1)) {
      int v;
      if (c >= 'A' && c <= 'Z')
        v = c - 'A';
      else if (c >= 'a' && c <= 'z')
        v = c - 'a' + 26;
      else if (c >= '0' && c <= '9')
        v = c - '0' + 52;
      else if (c == '+' || c == '-')
        v = 62;
      else if (c == '/' || c == '_')
        v = 63;
      else if (c == '=' || c == ' ' || c == '\n' || c == '\r')
        continue;
      else
        return std::nullopt;
      buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
      }
    }
    if (out.empty()) return std::nullopt;
    return out;
  }

  MutCtx& ctx_;
  std::string_view input_;
  std::vector<PendingBlock> blocks_;
  std::optional<PendingBlock> current_;
  // Texts not found whole in the input; a deque, so that blocks' views of them stay valid.
  std::deque<std::string> owned_texts_;
  std::string* owned_text_ = nullptr;  // the current block's, when it has one
  std::vector<OpenSpan> spans_;
  std::vector<ListLevel> lists_;
  int quote_depth_ = 0;
  // One entry per open list item: whether it has produced a block yet.
  std::vector<bool> items_;
  bool in_code_block_ = false;
  std::string table_id_;
  int row_ = -1;
  int col_ = -1;
  int image_depth_ = 0;
  std::string image_src_;
  std::string image_alt_;
  bool image_in_cell_ = false;
};

// What the parser callbacks see: the collector, and the size of the text it was given. No piece
// the parser hands back can be longer than that text; one that is is refused, not copied.
struct ParseState {
  Collector& collector;
  std::size_t input_size;
};

ParseState& state_of(void* userdata) { return *static_cast<ParseState*>(userdata); }

Collector& of(void* userdata) { return static_cast<ParseState*>(userdata)->collector; }

// Parses `text` into `collector`, which was made for that text.
Status parse(std::string_view text, Collector& collector) {
  if (text.size() >= 0xFFFFFFFFu) return fail("the markdown text is too large");
  collector.expect_lines(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  ParseState state{collector, text.size()};
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
  parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* u) { return of(u).enter_block(t, d); };
  parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* u) { return of(u).leave_block(t, d); };
  parser.enter_span = [](MD_SPANTYPE t, void* d, void* u) { return of(u).enter_span(t, d); };
  parser.leave_span = [](MD_SPANTYPE t, void* d, void* u) { return of(u).leave_span(t, d); };
  parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* u) {
    auto& st = state_of(u);
    if (n > st.input_size) return -1;
    return st.collector.text(t, std::string_view(s, n));
  };
  if (md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &state) != 0)
    return fail("the markdown text could not be parsed");
  return {};
}

// Imports `text` after the block `after` (none: at the end), adding the new blocks' ids to
// `ids` when given.
Status import_blocks(MutCtx& ctx, std::optional<std::string_view> after, std::string_view text,
                     const markdown::ImportOptions& options, std::vector<std::string>* ids) {
  detail::OrderCacheGuard guard(ctx);
  // Checked before parsing, which already stores the images of data URLs.
  if (after && !layout::child(ctx.doc, ctx.handle.body(), *after, automerge::ObjType::Map))
    return std::unexpected(Error::format("no block {}", *after).context("import markdown"));
  // The parser reads past the end of a last line that has no line break (an unfinished link
  // destination such as "[a](b" does it), so it is always given one; a final line break changes
  // nothing in Markdown.
  std::string terminated;
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
    terminated.reserve(text.size() + 1);
    terminated.append(text).push_back('\n');
    text = terminated;
  }
  // The blocks view the text and the collector's strings: both live until they are written.
  Collector collector(ctx, text);
  if (auto st = parse(text, collector); !st) return st;
  const auto pending = collector.take();
  detail::RunOptions run;
  run.max_ops_per_change = options.max_ops_per_change;
  return with_context(detail::insert_run(ctx, ctx.handle.body(), after, pending, ids, run),
                      "import markdown");
}

}  // namespace

namespace markdown {

Result<std::vector<std::string>> import_after(MutCtx& ctx, std::optional<std::string_view> after,
                                              std::string_view text, const ImportOptions& options) {
  std::vector<std::string> ids;
  if (auto st = import_blocks(ctx, after, text, options, &ids); !st)
    return std::unexpected(st.error());
  return ids;
}

}  // namespace markdown

Status MarkdownCodec::import(std::string_view text, MutCtx& ctx) const {
  // Nobody asks for the ids of a whole document's blocks.
  return import_blocks(ctx, std::nullopt, text, {}, nullptr);
}

}  // namespace quen::qdoc
