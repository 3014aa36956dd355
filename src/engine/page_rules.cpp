#include "engine/page_rules.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/ascii_text.h"
#include "engine/html_nesting.h"
#include "engine/page_charset.h"
#include "engine/web_address.h"
namespace {

using Json = nlohmann::json;

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

std::string_view PathOf(std::string_view address) { return address.substr(0, address.find_first_of("?#")); }

// Addresses that name something other than the video.
bool IsSkipped(std::string_view address) {
  static constexpr std::array<std::string_view, 10> kSkipped{".swf", ".jpg", ".png", ".gif", ".vtt",
                                                             ".srt", ".js",  ".css", ".xml", ".jpeg"};
  const std::string_view path = PathOf(address);
  for (std::string_view extension : kSkipped)
    if (EndsWithNoCase(path, extension)) return true;
  return false;
}

// A type attribute that names a video or a playlist of one: the answer then tells the file's type.
bool IsVideoType(std::string_view type) {
  const std::string t = LowerAscii(Trim(type, kHtmlSpaces));
  return t.rfind("video/", 0) == 0 || t.find("mpegurl") != std::string::npos || t == "application/dash+xml";
}

bool IsMediaPath(std::string_view address) {
  static constexpr std::array<std::string_view, 14> kMedia{".mp4", ".m4v", ".webm", ".flv", ".mov", ".avi", ".wmv",
                                                           ".mkv", ".ogv", ".m3u8", ".mpd", ".mp3", ".m4a", ".ogg"};
  const std::string_view path = PathOf(address);
  for (std::string_view extension : kMedia)
    if (EndsWithNoCase(path, extension)) return true;
  return false;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<std::uint32_t> Hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = s[i];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<std::uint32_t>(c - '0');
    else if (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f')
      v |= static_cast<std::uint32_t>(LowerAscii(c) - 'a' + 10);
    else
      return std::nullopt;
  }
  return v;
}

// The few HTML entities a script value carries when a page escaped it as markup.
std::string DecodeEntities(std::string_view s) {
  static constexpr std::array<std::pair<std::string_view, char>, 6> kNamed{
      {{"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}, {"sol;", '/'}}};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    std::string_view rest = s.substr(i + 1);
    bool done = false;
    for (const auto& [name, c] : kNamed) {
      if (rest.substr(0, name.size()) == name) {
        out += c;
        i += name.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    if (!rest.empty() && rest[0] == '#') {
      bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      std::size_t p = hex ? 2 : 1;
      std::uint32_t v = 0;
      std::size_t digits = 0;
      for (; p < rest.size() && digits < 8; ++p, ++digits) {
        char c = LowerAscii(rest[p]);
        if (c >= '0' && c <= '9')
          v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
          v = v * 16 + static_cast<std::uint32_t>(c - 'a' + 10);
        else
          break;
      }
      if (digits > 0 && p < rest.size() && rest[p] == ';') {
        AppendUtf8(out, v);
        i += p + 1;
        continue;
      }
    }
    out += '&';
  }
  return out;
}

// --- the parsed page --------------------------------------------------------------------------------

// Thrown from inside the rules when the job was told to stop.
struct RulesStopped {};

// Asks whether the job was told to stop, now and then: often enough to give up within a moment, seldom
// enough to cost nothing.
class Stopper {
 public:
  explicit Stopper(const StopCheck& stopped) : stopped_(stopped) {}
  bool Asked() const { return stopped_ && stopped_(); }
  void Check() const {
    if (Asked()) throw RulesStopped{};
  }
  void Tick() {
    if (++ticks_ % 1024 == 0) Check();
  }

 private:
  const StopCheck& stopped_;
  unsigned ticks_ = 0;
};

// Deeper than any real page.
constexpr int kMaxNesting = 4096;

// Whether the HTML tree builder's work on the page stays in proportion to its size: nesting no deeper than
// any real page, walks over open elements a few dozen per byte, few formatting elements opened again. A page
// past any of these is not parsed.
bool WorthParsing(std::string_view page, const StopCheck& stopped) {
  const std::uint64_t size = page.size();
  const NestingEstimate limits{kMaxNesting, 32 * size + std::uint64_t{kMaxNesting} * kMaxNesting, size / 8 + 65536};
  return !Exceeds(EstimateNesting(page, limits, stopped), limits);
}

// Holds every block the parser takes, so that all of them go at once: without the parser's own clean-up,
// which recurses down the tree (a deep one overflows the stack), and also when a parse is given up half-way.
class ParserHeap {
 public:
  ParserHeap() = default;
  ParserHeap(const ParserHeap&) = delete;
  ParserHeap& operator=(const ParserHeap&) = delete;
  ~ParserHeap() {
    while (head_) {
      Block* next = head_->next;
      std::free(head_);
      head_ = next;
    }
  }

  // The page's tree, or nullptr when the job was told to stop during the parse (or memory ran out).
  GumboOutput* Parse(std::string_view page, Stopper& stop) {
    stop_ = &stop;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = Allocate;
    options.deallocator = Free;
    options.userdata = this;
    options.max_errors = 0;  // the markup's faults are not wanted, only its tree
    // Allocate jumps back here to give up. The parser is C, with nothing to unwind in between; the blocks it
    // took are all in this heap.
    if (setjmp(stopped_) != 0) return nullptr;
    return gumbo_parse_with_options(&options, page.data(), page.size());
  }

 private:
  struct alignas(std::max_align_t) Block {
    Block* prev;
    Block* next;
  };

  static void* Allocate(void* userdata, std::size_t size) {
    auto* heap = static_cast<ParserHeap*>(userdata);
    // The parser allocates all the time it reads: every few thousand blocks is a moment.
    if (++heap->allocations_ % 4096 == 0 && heap->stop_->Asked()) std::longjmp(heap->stopped_, 1);
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (!block) std::longjmp(heap->stopped_, 1);  // no memory for the page's tree: the page is not read
    block->prev = nullptr;
    block->next = heap->head_;
    if (heap->head_) heap->head_->prev = block;
    heap->head_ = block;
    return block + 1;
  }

  static void Free(void* userdata, void* pointer) {
    if (!pointer) return;
    auto* heap = static_cast<ParserHeap*>(userdata);
    Block* block = static_cast<Block*>(pointer) - 1;
    (block->prev ? block->prev->next : heap->head_) = block->next;
    if (block->next) block->next->prev = block->prev;
    std::free(block);
  }

  Block* head_ = nullptr;
  Stopper* stop_ = nullptr;
  unsigned allocations_ = 0;
  std::jmp_buf stopped_;
};

struct ParsedPage {
  mutable Stopper stop;
  ParserHeap heap;
  std::string text;  // the page in UTF-8, which the tree points into
  GumboOutput* output = nullptr;
  std::vector<const GumboNode*> elements;  // every element, in page order
  std::string base;                        // what relative addresses are resolved against

  ParsedPage(std::string_view page, std::string_view pageAddress, const StopCheck& stopped) : stop(stopped) {
    stop.Check();
    if (!WorthParsing(page, stopped)) page = {};
    stop.Check();
    output = heap.Parse(text = PageTextUtf8(page), stop);
    if (!output) {
      stop.Check();
      output = heap.Parse({}, stop);  // memory ran out: as a page that is not parsed
      if (!output) throw RulesStopped{};
    }
    // Walked with a stack of our own: the markup may nest deeper than the call stack allows.
    std::vector<const GumboNode*> stack{output->document};
    while (!stack.empty()) {
      stop.Tick();
      const GumboNode* node = stack.back();
      stack.pop_back();
      const GumboVector* children = nullptr;
      if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        elements.push_back(node);
        children = &node->v.element.children;
      } else if (node->type == GUMBO_NODE_DOCUMENT) {
        children = &node->v.document.children;
      }
      if (!children) continue;
      for (unsigned i = children->length; i > 0; --i)
        stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
    base = std::string(pageAddress);
    for (const GumboNode* e : elements) {
      if (e->v.element.tag != GUMBO_TAG_BASE) continue;
      const GumboAttribute* href = gumbo_get_attribute(&e->v.element.attributes, "href");
      if (!href) continue;
      if (std::string resolved = ResolveAddress(pageAddress, href->value); !resolved.empty()) base = resolved;
      break;
    }
  }
};

std::string_view Attribute(const GumboNode* e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e->v.element.attributes, name);
  return a ? std::string_view(a->value) : std::string_view();
}

bool IsTag(const GumboNode* e, GumboTag tag) { return e->v.element.tag == tag; }

std::string TextOf(const GumboNode* e) {
  std::string text;
  const GumboVector& children = e->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA || child->type == GUMBO_NODE_WHITESPACE)
      text += child->v.text.text;
  }
  return text;
}

// The candidate an address found on the page becomes, or nothing when it is skipped.
std::optional<std::string> Candidate(std::string_view found, const ParsedPage& page) {
  std::string_view raw = Trim(found, kHtmlSpaces);
  if (raw.empty() || raw.find('\0') != std::string_view::npos) return std::nullopt;
  if (StartsWithNoCase(raw, "blob:") || StartsWithNoCase(raw, "data:")) return std::nullopt;
  std::string address = ResolveAddress(page.base, raw);
  if (address.empty() || IsSkipped(address)) return std::nullopt;
  return address;
}

// A rule's candidates in the order found, each once.
class Candidates {
 public:
  void Add(std::string_view found, const ParsedPage& page) {
    page.stop.Tick();
    auto c = Candidate(found, page);
    if (c && seen_.insert(*c).second) list_.push_back(std::move(*c));
  }
  std::vector<std::string> Take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
  std::unordered_set<std::string> seen_;
};

// --- rule 1: media elements ---------------------------------------------------------------------------

int SourceHeight(const GumboNode* source) {
  int height = 0;
  for (const char* name : {"res", "size", "data-res", "label"})
    height = std::max(height, DeclaredHeight(Attribute(source, name)));
  return height;
}

// The candidate of one <video> or <audio> element.
std::optional<std::string> MediaElementCandidate(const GumboNode* media, const ParsedPage& page) {
  if (auto own = Candidate(Attribute(media, "src"), page)) return own;
  std::optional<std::string> best;
  int bestHeight = -1;
  const GumboVector& children = media->v.element.children;
  for (unsigned k = 0; k < children.length; ++k) {
    const auto* e = static_cast<const GumboNode*>(children.data[k]);
    if (e->type != GUMBO_NODE_ELEMENT || !IsTag(e, GUMBO_TAG_SOURCE)) continue;
    std::string_view src = Attribute(e, "src");
    if (Trim(src, kHtmlSpaces).empty()) src = Attribute(e, "data-src");
    auto c = Candidate(src, page);
    if (!c) continue;
    int height = SourceHeight(e);
    if (height > bestHeight) {
      bestHeight = height;
      best = std::move(c);
    }
  }
  return best;
}

std::vector<std::string> VideoElements(const ParsedPage& page) {
  std::vector<std::string> out;
  for (const GumboNode* media : page.elements) {
    page.stop.Tick();
    if (!IsTag(media, GUMBO_TAG_VIDEO) && !IsTag(media, GUMBO_TAG_AUDIO)) continue;
    if (auto c = MediaElementCandidate(media, page)) out.push_back(std::move(*c));
  }
  // Older players embedded as plug-ins, after every media element: an address each, once.
  std::unordered_set<std::string> seen(out.begin(), out.end());
  for (const GumboNode* e : page.elements) {
    page.stop.Tick();
    std::string_view address, type;
    if (IsTag(e, GUMBO_TAG_EMBED)) {
      address = Attribute(e, "src");
      type = Attribute(e, "type");
    } else if (IsTag(e, GUMBO_TAG_OBJECT)) {
      address = Attribute(e, "data");
      type = Attribute(e, "type");
    } else if (IsTag(e, GUMBO_TAG_PARAM)) {
      const std::string name = LowerAscii(Trim(Attribute(e, "name"), kHtmlSpaces));
      if (name != "movie" && name != "src" && name != "file") continue;
      address = Attribute(e, "value");
      const GumboNode* parent = e->parent;
      if (parent && parent->type == GUMBO_NODE_ELEMENT && IsTag(parent, GUMBO_TAG_OBJECT))
        type = Attribute(parent, "type");
    } else {
      continue;
    }
    auto c = Candidate(address, page);
    if (c && (IsMediaPath(*c) || IsVideoType(type)) && seen.insert(*c).second) out.push_back(std::move(*c));
  }
  return out;
}

// --- rule 2: JSON-LD ---------------------------------------------------------------------------------

bool IsVideoObject(const Json& type) {
  if (type.is_string()) return type.get_ref<const std::string&>() == "VideoObject";
  if (type.is_array())
    for (const Json& t : type)
      if (t.is_string() && t.get_ref<const std::string&>() == "VideoObject") return true;
  return false;
}

void CollectVideoObjects(const Json& j, int depth, std::vector<std::string>& urls) {
  if (depth > 32) return;
  if (j.is_array()) {
    for (const Json& item : j) CollectVideoObjects(item, depth + 1, urls);
    return;
  }
  if (!j.is_object()) return;
  if (auto type = j.find("@type"); type != j.end() && IsVideoObject(*type)) {
    if (auto url = j.find("contentUrl"); url != j.end() && url->is_string()) urls.push_back(url->get<std::string>());
  }
  for (const char* key : {"@graph", "video"})
    if (auto child = j.find(key); child != j.end()) CollectVideoObjects(*child, depth + 1, urls);
}

std::vector<std::string> JsonLd(const ParsedPage& page) {
  Candidates out;
  for (const GumboNode* e : page.elements) {
    page.stop.Tick();
    if (!IsTag(e, GUMBO_TAG_SCRIPT) || LowerAscii(Trim(Attribute(e, "type"), kHtmlSpaces)) != "application/ld+json")
      continue;
    page.stop.Check();
    Json j = Json::parse(TextOf(e), nullptr, false);
    if (j.is_discarded()) continue;
    std::vector<std::string> urls;
    CollectVideoObjects(j, 0, urls);
    for (const auto& url : urls) out.Add(url, page);
  }
  return out.Take();
}

// --- rule 3: meta tags -------------------------------------------------------------------------------

std::vector<std::string> MetaTags(const ParsedPage& page) {
  static constexpr std::array<std::string_view, 4> kNames{"og:video:secure_url", "og:video:url", "og:video",
                                                          "twitter:player:stream"};
  // One walk over the page: each tag's content goes to the list of each name it has, in page order.
  std::array<std::vector<std::string_view>, kNames.size()> contents;
  for (const GumboNode* e : page.elements) {
    page.stop.Tick();
    if (!IsTag(e, GUMBO_TAG_META)) continue;
    const std::string property = LowerAscii(Trim(Attribute(e, "property"), kHtmlSpaces));
    const std::string name = LowerAscii(Trim(Attribute(e, "name"), kHtmlSpaces));
    for (std::size_t k = 0; k < kNames.size(); ++k)
      if (property == kNames[k] || name == kNames[k]) contents[k].push_back(Attribute(e, "content"));
  }
  Candidates out;
  for (const auto& list : contents)
    for (std::string_view content : list) out.Add(content, page);
  return out.Take();
}

// --- rule 4: player scripts --------------------------------------------------------------------------

// The end of the quoted string that starts at text[open] (past its closing quote), or npos.
std::size_t SkipString(std::string_view text, std::size_t open) {
  const char quote = text[open];
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == quote)
      return i + 1;
    else if (text[i] == '\n' && quote != '`')
      return std::string_view::npos;
  }
  return std::string_view::npos;
}

// Where the bracketed parts of one script end. Balanced reads a part from its opening bracket to the
// matching close ('{' and '[' alike, strings skipped), or to the script's end when a string is left open
// or the part never closes. Parts nested in one another are read once: a scan remembers where every part it
// went through ends, and a later scan that meets a part already read jumps past it.
class Brackets {
 public:
  Brackets(std::string_view text, Stopper& stop) : text_(text), stop_(stop) {}

  // The end (past the closing bracket, or the script's end) of the part that opens at text[open].
  std::size_t End(std::size_t open) {
    if (ends_.empty()) ends_.assign(text_.size(), 0);
    if (std::uint32_t known = ends_[open]) return Decode(known);
    std::vector<std::uint32_t> opened;  // parts open in this scan, innermost last
    auto unclosed = [&] {
      for (std::uint32_t at : opened) ends_[at] = kRest;
      return text_.size();
    };
    for (std::size_t i = open; i < text_.size();) {
      const char c = text_[i];
      if (c == '"' || c == '\'' || c == '`') {
        stop_.Tick();
        std::size_t end = StringEnd(i);
        if (end == std::string_view::npos) return unclosed();
        i = end;
      } else if (c == '{' || c == '[') {
        stop_.Tick();
        if (std::uint32_t known = ends_[i]) {
          // The same text from the same place: an earlier scan's finding holds for this one too.
          if (known == kRest) return unclosed();
          i = Decode(known);
        } else {
          opened.push_back(static_cast<std::uint32_t>(i++));
        }
      } else if (c == '}' || c == ']') {
        ends_[opened.back()] = static_cast<std::uint32_t>(i + 2);
        opened.pop_back();
        if (opened.empty()) return i + 1;
        ++i;
      } else {
        ++i;
      }
    }
    return unclosed();
  }

 private:
  static constexpr std::uint32_t kRest = UINT32_MAX;  // to the script's end
  std::size_t Decode(std::uint32_t known) const { return known == kRest ? text_.size() : known - 1; }

  // SkipString from a quote, remembered at the quote.
  std::size_t StringEnd(std::size_t quote) {
    if (std::uint32_t known = ends_[quote]) return known == kRest ? std::string_view::npos : known - 1;
    const std::size_t end = SkipString(text_, quote);
    ends_[quote] = end == std::string_view::npos ? kRest : static_cast<std::uint32_t>(end + 1);
    return end;
  }

  std::string_view text_;
  Stopper& stop_;
  std::vector<std::uint32_t> ends_;  // per position of a bracket or quote: 0 not known yet, else end + 1
};

// One script of the page, with where its bracketed parts end, read until the job is told to stop.
struct Script {
  std::string text;
  Stopper& stop;
  Brackets brackets{text, stop};

  Script(std::string t, Stopper& s) : text(std::move(t)), stop(s) {}
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // The bracketed part that starts at within[open] ('{' or '['), up to its matching close or within's end;
  // within is a part of the text.
  std::string_view Balanced(std::string_view within, std::size_t open) {
    const std::size_t base = static_cast<std::size_t>(within.data() - text.data());
    const std::size_t end = std::min(brackets.End(base + open), base + within.size());
    return within.substr(open, end - base - open);
  }
};

struct KeyValue {
  std::size_t at;     // where the key starts
  std::size_t after;  // just past the value
  std::string value;  // decoded
};

// Every place where key (bare or quoted) is given a string value with ':' or '='.
std::vector<KeyValue> StringValues(Stopper& stop, std::string_view text, std::string_view key) {
  std::vector<KeyValue> found;
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    stop.Tick();
    std::size_t start = at, end = at + key.size();
    if (start > 0 && (text[start - 1] == '"' || text[start - 1] == '\'') && end < text.size() &&
        text[end] == text[start - 1]) {
      --start;
      ++end;
    } else if ((start > 0 && IsIdentifierChar(text[start - 1])) || (end < text.size() && IsIdentifierChar(text[end]))) {
      continue;
    }
    std::size_t p = end;
    while (p < text.size() && IsSpace(text[p], kHtmlSpaces)) ++p;
    if (p >= text.size() || (text[p] != ':' && text[p] != '=')) continue;
    ++p;
    while (p < text.size() && IsSpace(text[p], kHtmlSpaces)) ++p;
    if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) continue;
    std::size_t close = SkipString(text, p);
    if (close == std::string_view::npos) continue;
    found.push_back({start, close, DecodeScriptValue(text.substr(p + 1, close - p - 2))});
  }
  return found;
}

// The top-level objects of an array's text "[{...}, {...}]".
std::vector<std::string_view> ArrayObjects(Script& script, std::string_view array) {
  std::vector<std::string_view> objects;
  for (std::size_t i = 1; i < array.size(); ++i) {
    char c = array[i];
    if (c == '"' || c == '\'' || c == '`') {
      std::size_t end = SkipString(array, i);
      if (end == std::string_view::npos) break;
      i = end - 1;
    } else if (c == '{') {
      std::string_view object = script.Balanced(array, i);
      objects.push_back(object);
      i += object.size() - 1;
    }
  }
  return objects;
}

// The "sources" array of a player configuration, best first: greatest label height, else in order.
std::vector<std::string> SourcesByHeight(Script& script, std::string_view config, std::string_view addressKey) {
  std::vector<std::pair<int, std::string>> sources;
  for (std::size_t at = config.find("sources"); at != std::string_view::npos; at = config.find("sources", at + 1)) {
    std::size_t open = config.find_first_not_of(" \t\r\n\"':", at + 7);
    if (open == std::string_view::npos || config[open] != '[') continue;
    for (std::string_view object : ArrayObjects(script, script.Balanced(config, open))) {
      script.stop.Tick();
      auto files = StringValues(script.stop, object, addressKey);
      if (files.empty()) continue;
      int height = 0;
      for (const auto& label : StringValues(script.stop, object, "label"))
        height = std::max(height, DeclaredHeight(label.value));
      for (const auto& res : StringValues(script.stop, object, "res"))
        height = std::max(height, DeclaredHeight(res.value));
      sources.emplace_back(height, files.front().value);
    }
    break;
  }
  std::stable_sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (auto& [height, address] : sources) out.push_back(std::move(address));
  return out;
}

void JwPlayer(Script& script, const ParsedPage& page, Candidates& out) {
  const std::string_view text = script.text;
  std::size_t setup = 0;
  bool setupFound = false;
  std::size_t lastOpen = std::string_view::npos;
  std::size_t filesUntil = 0;  // the end of the furthest setup whose files were all taken
  for (std::size_t at = text.find("jwplayer("); at != std::string_view::npos; at = text.find("jwplayer(", at + 1)) {
    page.stop.Tick();
    // The next ".setup(" serves every "jwplayer(" before it.
    if (!setupFound || setup < at) {
      setup = text.find(".setup(", at);
      setupFound = true;
      if (setup == std::string_view::npos) return;
    }
    std::size_t open = text.find_first_not_of(" \t\r\n", setup + 7);
    if (open == std::string_view::npos || text[open] != '{') continue;
    // The same setup again adds nothing; nor does one inside a setup whose files were all taken, since
    // every file of its own (in sources or not) is one of those.
    if (open == lastOpen) continue;
    lastOpen = open;
    std::string_view config = script.Balanced(text, open);
    const std::size_t end = open + config.size();
    if (end <= filesUntil) continue;
    auto sources = SourcesByHeight(script, config, "file");
    for (const auto& source : sources) out.Add(source, page);
    if (sources.empty()) {
      for (const auto& file : StringValues(page.stop, config, "file")) out.Add(file.value, page);
      filesUntil = std::max(filesUntil, end);
    }
  }
}

void VideoJsSetup(std::string_view setup, const ParsedPage& page, Candidates& out) {
  Json j = Json::parse(setup, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return;
  if (auto sources = j.find("sources"); sources != j.end() && sources->is_array()) {
    for (const Json& s : *sources)
      if (s.is_object())
        if (auto src = s.find("src"); src != s.end() && src->is_string()) out.Add(src->get<std::string>(), page);
  }
  if (auto src = j.find("src"); src != j.end() && src->is_string()) out.Add(src->get<std::string>(), page);
}

void VideoJsScript(Script& script, const ParsedPage& page, Candidates& out) {
  std::size_t at = script.text.find("videojs(");
  if (at == std::string_view::npos) return;
  std::string_view rest = std::string_view(script.text).substr(at);
  auto sources = SourcesByHeight(script, rest, "src");
  for (const auto& source : sources) out.Add(source, page);
  for (const auto& src : StringValues(page.stop, rest, "src")) out.Add(src.value, page);
  // player.src("...") with the address itself.
  for (std::size_t call = rest.find(".src("); call != std::string_view::npos; call = rest.find(".src(", call + 1)) {
    std::size_t open = rest.find_first_not_of(" \t\r\n", call + 5);
    if (open == std::string_view::npos || (rest[open] != '"' && rest[open] != '\'')) continue;
    std::size_t close = SkipString(rest, open);
    if (close != std::string_view::npos) out.Add(DecodeScriptValue(rest.substr(open + 1, close - open - 2)), page);
  }
}

void Assignments(std::string_view script, const ParsedPage& page, Candidates& out) {
  std::vector<KeyValue> values = StringValues(page.stop, script, "file");
  for (auto& v : StringValues(page.stop, script, "video_url")) values.push_back(std::move(v));
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  for (const auto& v : values) {
    std::string_view value = Trim(v.value, kHtmlSpaces);
    if ((StartsWithNoCase(value, "http://") || StartsWithNoCase(value, "https://")) && IsMediaPath(value))
      out.Add(value, page);
  }
}

std::vector<std::string> PlayerScripts(const ParsedPage& page) {
  std::vector<std::unique_ptr<Script>> scripts;
  for (const GumboNode* e : page.elements) {
    page.stop.Tick();
    if (IsTag(e, GUMBO_TAG_SCRIPT) && LowerAscii(Trim(Attribute(e, "type"), kHtmlSpaces)) != "application/ld+json")
      scripts.push_back(std::make_unique<Script>(TextOf(e), page.stop));
  }
  Candidates out;
  for (const auto& script : scripts) JwPlayer(*script, page, out);
  for (const GumboNode* e : page.elements) {
    page.stop.Tick();
    if (std::string_view setup = Attribute(e, "data-setup"); !setup.empty()) VideoJsSetup(setup, page, out);
  }
  for (const auto& script : scripts) VideoJsScript(*script, page, out);
  for (const auto& script : scripts) {
    page.stop.Check();
    Assignments(script->text, page, out);
  }
  return out.Take();
}

// --- rule 5: page state ------------------------------------------------------------------------------

// Pages are outside input: the JSON read from one page, and from one script, stays within these (a parsed
// value takes many times its text's bytes), and so does its nesting (the walk below recurses once per
// level). The state of real pages is a few hundred kilobytes.
constexpr std::size_t kMaxStateText = 4u << 20;
constexpr std::size_t kMaxStateTotal = 8u << 20;
constexpr int kMaxStateDepth = 64;
constexpr std::size_t kMaxStateFinds = 1000;

// The extent of the JSON object or array that opens at text[open]: past its close (npos when it never
// closes), and how deep it nests.
struct JsonExtent {
  std::size_t end = std::string_view::npos;
  int depth = 0;
};

JsonExtent ExtentOf(std::string_view text, std::size_t open, Stopper& stop) {
  JsonExtent extent;
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if ((i & 0xFFFF) == 0) stop.Check();
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      if (i >= text.size()) return extent;
    } else if (c == '{' || c == '[') {
      extent.depth = std::max(extent.depth, ++depth);
    } else if (c == '}' || c == ']') {
      if (--depth == 0) {
        extent.end = i + 1;
        return extent;
      }
    }
  }
  return extent;
}

// What ranks the addresses of one video: height, then width, then bitrate; all 0 when none is given.
using StateRank = std::array<std::int64_t, 3>;

std::int64_t NumberOf(const Json& value) {
  if (value.is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), 1u << 30));
  if (value.is_number_integer()) return std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, 1 << 30);
  if (value.is_number_float()) {
    const double d = value.get<double>();
    return d > 0 && d < (1 << 30) ? static_cast<std::int64_t>(d) : 0;
  }
  if (value.is_string()) return DeclaredHeight(value.get_ref<const std::string&>());
  return 0;
}

StateRank RankOf(const Json& object) {
  StateRank rank{};
  for (const auto& [key, value] : object.items()) {
    const std::string k = LowerAscii(key);
    if (k == "height" || k == "quality" || k == "label" || k == "res")
      rank[0] = std::max(rank[0], NumberOf(value));
    else if (k == "width")
      rank[1] = std::max(rank[1], NumberOf(value));
    else if (k == "bitrate" || k == "bandwidth" || k == "bit_rate")
      rank[2] = std::max(rank[2], NumberOf(value));
  }
  return rank;
}

bool IsStateMediaPath(std::string_view address) {
  static constexpr std::array<std::string_view, 9> kMedia{".mp4", ".m4v", ".webm", ".flv", ".mov",
                                                          ".mkv", ".ogv", ".m3u8", ".mpd"};
  const std::string_view path = PathOf(address);
  for (std::string_view extension : kMedia)
    if (EndsWithNoCase(path, extension)) return true;
  return false;
}

// Whether a string value of the state is a video's address: by its extension, or by its key (one that only
// ever names a stream, or one that names an address beside a video type).
bool IsStateMedia(std::string_view key, std::string_view value, bool besideVideoType) {
  if (value.empty() || value.size() > 4096) return false;
  for (char c : value)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  const bool web = StartsWithNoCase(value, "http://") || StartsWithNoCase(value, "https://");
  const std::size_t colon = value.find(':');
  if (!web && colon != std::string_view::npos && colon < value.find('/')) return false;  // another scheme
  if (IsStateMediaPath(value)) return true;
  const std::string k = LowerAscii(key);
  static constexpr std::array<std::string_view, 8> kStreamKeys{"hls",     "dash",     "hlsurl",      "dashurl",
                                                               "hls_url", "dash_url", "manifesturl", "manifest_url"};
  for (std::string_view streamKey : kStreamKeys)
    if (k == streamKey) return true;
  static constexpr std::array<std::string_view, 8> kAddressKeys{"url",      "src",       "file",      "contenturl",
                                                                "videourl", "video_url", "streamurl", "stream_url"};
  if (!besideVideoType) return false;
  for (std::string_view addressKey : kAddressKeys)
    if (k == addressKey) return true;
  return false;
}

// The media addresses of a page's state, grouped by video: the values of one object are forms of one video;
// so are those of sibling objects that rank themselves (the qualities of a sources list), while sibling
// objects that do not are videos of their own (the entries of a playlist).
class StateWalk {
 public:
  explicit StateWalk(Stopper& stop) : stop_(stop) {}

  void Walk(const Json& j, int depth, std::uint64_t parent) {
    if (depth > kMaxStateDepth || finds_.size() >= kMaxStateFinds) return;
    stop_.Tick();
    const std::uint64_t id = ++ids_;
    if (j.is_array()) {
      for (const Json& item : j) {
        if (item.is_string() && IsStateMediaPath(item.get_ref<const std::string&>()))
          Add(item.get_ref<const std::string&>(), {}, id);
        else if (item.is_structured())
          Walk(item, depth + 1, id);
      }
      return;
    }
    if (!j.is_object()) return;
    const StateRank rank = RankOf(j);
    const bool ranked = rank != StateRank{};
    bool videoType = false;
    for (const char* key : {"type", "mimeType", "mime_type", "mime", "contentType"})
      if (auto t = j.find(key); t != j.end() && t->is_string())
        videoType = videoType || IsVideoType(t->get_ref<const std::string&>());
    for (const auto& [key, value] : j.items()) {
      if (value.is_string()) {
        if (IsStateMedia(key, value.get_ref<const std::string&>(), videoType))
          Add(value.get_ref<const std::string&>(), rank, ranked && parent ? parent : id);
      } else if (value.is_structured()) {
        Walk(value, depth + 1, id);
      }
    }
  }

  // The groups in the order they were met, each best first.
  std::vector<std::vector<std::string>> Groups() {
    std::vector<std::vector<std::string>> groups;
    std::vector<std::uint64_t> keys;
    std::vector<std::vector<const Find*>> members;
    for (const Find& f : finds_) {
      const auto k = std::find(keys.begin(), keys.end(), f.group);
      if (k == keys.end()) {
        keys.push_back(f.group);
        members.push_back({&f});
      } else {
        members[static_cast<std::size_t>(k - keys.begin())].push_back(&f);
      }
    }
    for (auto& group : members) {
      std::stable_sort(group.begin(), group.end(), [](const Find* a, const Find* b) { return a->rank > b->rank; });
      std::vector<std::string> addresses;
      for (const Find* f : group) addresses.push_back(f->address);
      groups.push_back(std::move(addresses));
    }
    return groups;
  }

 private:
  struct Find {
    std::string address;
    StateRank rank;
    std::uint64_t group;
  };
  void Add(const std::string& address, const StateRank& rank, std::uint64_t group) {
    if (finds_.size() < kMaxStateFinds) finds_.push_back({address, rank, group});
  }

  Stopper& stop_;
  std::uint64_t ids_ = 0;
  std::vector<Find> finds_;
};

// The JSON texts of the page's state, in page order: application/json scripts, and the objects and arrays
// given to `window.NAME =` in other scripts.
std::vector<std::string> StateTexts(const ParsedPage& page) {
  std::vector<std::string> texts;
  std::size_t total = 0;
  auto take = [&](std::string_view text, std::size_t open) {
    const JsonExtent extent = ExtentOf(text, open, page.stop);
    if (extent.end == std::string_view::npos) return extent.end;
    const std::size_t size = extent.end - open;
    if (extent.depth <= kMaxStateDepth && size <= kMaxStateText && total + size <= kMaxStateTotal) {
      total += size;
      texts.emplace_back(text.substr(open, size));
    }
    return extent.end;
  };
  for (const GumboNode* e : page.elements) {
    page.stop.Tick();
    if (!IsTag(e, GUMBO_TAG_SCRIPT)) continue;
    const std::string type = LowerAscii(Trim(Attribute(e, "type"), kHtmlSpaces));
    const std::string text = TextOf(e);
    if (type == "application/json") {
      const std::size_t open = text.find_first_not_of(" \t\r\n\f");
      if (open != std::string::npos && (text[open] == '{' || text[open] == '[')) take(text, open);
      continue;
    }
    if (!type.empty() && type != "text/javascript" && type != "application/javascript" && type != "module") continue;
    static constexpr std::string_view kWindow = "window.";
    // Each part of the script is looked at once: a search goes on past the value it read.
    for (std::size_t at = text.find(kWindow); at != std::string::npos; at = text.find(kWindow, at)) {
      page.stop.Tick();
      std::size_t p = at + kWindow.size();
      if (at > 0 && (IsIdentifierChar(text[at - 1]) || text[at - 1] == '.')) {
        at = p;
        continue;
      }
      while (p < text.size() && IsIdentifierChar(text[p])) ++p;
      const bool named = p > at + kWindow.size();
      while (p < text.size() && IsSpace(text[p], kHtmlSpaces)) ++p;
      if (!named || p + 1 >= text.size() || text[p] != '=' || text[p + 1] == '=') {
        at = p;
        continue;
      }
      ++p;
      while (p < text.size() && IsSpace(text[p], kHtmlSpaces)) ++p;
      if (p >= text.size() || (text[p] != '{' && text[p] != '[')) {
        at = p;
        continue;
      }
      at = take(text, p);  // an object that never closes ends the search: nothing after it is whole either
    }
  }
  return texts;
}

// The page state's videos, each a group of its addresses resolved, best first; an address goes to the first
// group that names it.
std::vector<std::vector<std::string>> StateVideos(const ParsedPage& page) {
  StateWalk walk(page.stop);
  for (const std::string& text : StateTexts(page)) {
    page.stop.Check();
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_discarded()) walk.Walk(j, 0, 0);
  }
  std::vector<std::vector<std::string>> videos;
  std::unordered_set<std::string> seen;
  for (const auto& group : walk.Groups()) {
    std::vector<std::string> addresses;
    for (const std::string& found : group)
      if (auto c = Candidate(found, page); c && seen.insert(*c).second) addresses.push_back(std::move(*c));
    if (!addresses.empty()) videos.push_back(std::move(addresses));
  }
  return videos;
}

std::vector<std::string> InlineState(const ParsedPage& page) {
  std::vector<std::string> out;
  for (auto& group : StateVideos(page))
    for (auto& address : group) out.push_back(std::move(address));
  return out;
}

// --- what else a page holds: subtitles and frames -----------------------------------------------------

std::vector<SubtitleTrack> Tracks(const ParsedPage& page) {
  std::vector<SubtitleTrack> tracks;
  std::unordered_set<std::string> seen;
  for (const GumboNode* e : page.elements) {
    page.stop.Tick();
    if (!IsTag(e, GUMBO_TAG_TRACK)) continue;
    // A track without a kind holds subtitles.
    const std::string kind = LowerAscii(Trim(Attribute(e, "kind"), kHtmlSpaces));
    if (!kind.empty() && kind != "subtitles" && kind != "captions") continue;
    const std::string_view src = Trim(Attribute(e, "src"), kHtmlSpaces);
    if (src.empty()) continue;
    std::string address = ResolveAddress(page.base, src);
    if (address.empty() || !IsWebAddress(address) || !seen.insert(address).second) continue;
    std::string video;
    if (const GumboNode* parent = e->parent; parent && parent->type == GUMBO_NODE_ELEMENT &&
                                             (IsTag(parent, GUMBO_TAG_VIDEO) || IsTag(parent, GUMBO_TAG_AUDIO)))
      video = MediaElementCandidate(parent, page).value_or(std::string());
    tracks.push_back({std::move(address), TrackLanguage(Attribute(e, "srclang")), std::move(video)});
  }
  return tracks;
}

std::vector<std::string> Frames(const ParsedPage& page) {
  std::vector<std::string> frames;
  for (const GumboNode* e : page.elements) {
    page.stop.Tick();
    if (!IsTag(e, GUMBO_TAG_IFRAME) && !IsTag(e, GUMBO_TAG_FRAME)) continue;
    const std::string_view src = Trim(Attribute(e, "src"), kHtmlSpaces);
    if (src.empty()) continue;
    std::string address = ResolveAddress(page.base, src);
    if (address.empty() || !IsWebAddress(address)) continue;
    if (std::find(frames.begin(), frames.end(), address) != frames.end()) continue;
    frames.push_back(std::move(address));
    if (frames.size() == kMaxFrames) break;
  }
  return frames;
}

// The videos a rule's candidates stand for.
std::vector<std::string> Distinct(std::vector<std::string> candidates) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (auto& c : candidates)
    if (seen.insert(c).second) out.push_back(std::move(c));
  return out;
}

std::vector<std::string> FirstOnly(std::vector<std::string> candidates) {
  if (candidates.size() > 1) candidates.resize(1);
  return candidates;
}

}  // namespace

std::string DecodeScriptValue(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    char c = raw[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'u': {
        auto hi = Hex4(raw, i + 1);
        if (!hi) {
          out += 'u';
          break;
        }
        i += 4;
        std::uint32_t cp = *hi;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
          if (auto lo = Hex4(raw, i + 3); lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
            i += 6;
          }
        }
        AppendUtf8(out, cp);
        break;
      }
      default:
        out += c;  // \/ \" \' \\ and the rest stand for themselves
    }
  }
  return DecodeEntities(out);
}

std::string TrackLanguage(std::string_view given) {
  given = Trim(given, kHtmlSpaces);
  if (given.empty() || given.size() > 35) return "und";
  for (char c : given)
    if (!IsIdentifierChar(c) && c != '-') return "und";
  if (given.find('$') != std::string_view::npos) return "und";
  return std::string(given);
}

int DeclaredHeight(std::string_view text) {
  text = Trim(text, kHtmlSpaces);
  int height = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
    height = std::min(height * 10 + (text[digits] - '0'), 999999);
  if (digits == 0) return 0;
  if (digits < text.size() && IsIdentifierChar(text[digits]) && LowerAscii(text[digits]) != 'p') return 0;
  return height;
}

namespace {

// One rule on the page, which is parsed for it.
template <typename Rule>
auto RunRule(Rule rule, std::string_view page, std::string_view pageAddress) {
  return rule(ParsedPage(page, pageAddress, StopCheck{}));
}

}  // namespace

std::vector<std::string> VideoElementCandidates(std::string_view page, std::string_view pageAddress) {
  return RunRule(VideoElements, page, pageAddress);
}

std::vector<std::string> JsonLdCandidates(std::string_view page, std::string_view pageAddress) {
  return RunRule(JsonLd, page, pageAddress);
}

std::vector<std::string> MetaTagCandidates(std::string_view page, std::string_view pageAddress) {
  return RunRule(MetaTags, page, pageAddress);
}

std::vector<std::string> PlayerScriptCandidates(std::string_view page, std::string_view pageAddress) {
  return RunRule(PlayerScripts, page, pageAddress);
}

std::vector<std::string> InlineStateCandidates(std::string_view page, std::string_view pageAddress) {
  return RunRule(InlineState, page, pageAddress);
}

PageVideos FindModernVideos(std::string_view page, std::string_view pageAddress, const StopCheck& stopped) {
  PageVideos found;
  try {
    ParsedPage parsed(page, pageAddress, stopped);
    using VideosRule = std::vector<std::string> (*)(const ParsedPage&);
    const VideosRule rules[] = {
        [](const ParsedPage& p) { return Distinct(VideoElements(p)); },
        [](const ParsedPage& p) { return Distinct(JsonLd(p)); },
        [](const ParsedPage& p) { return FirstOnly(MetaTags(p)); },
        [](const ParsedPage& p) { return FirstOnly(PlayerScripts(p)); },
        [](const ParsedPage& p) {
          std::vector<std::string> videos;
          for (auto& group : StateVideos(p)) videos.push_back(std::move(group.front()));
          return videos;
        },
    };
    for (VideosRule rule : rules) {
      parsed.stop.Check();
      found.videos = rule(parsed);
      if (!found.videos.empty()) break;
    }
    found.subtitles = Tracks(parsed);
    found.frames = Frames(parsed);
  } catch (const RulesStopped&) {
    return {};
  }
  return found;
}

std::vector<SubtitleTrack> FindSubtitleTracks(std::string_view page, std::string_view pageAddress,
                                              const StopCheck& stopped) {
  try {
    ParsedPage parsed(page, pageAddress, stopped);
    return Tracks(parsed);
  } catch (const RulesStopped&) {
    return {};
  }
}

std::string FindModernCandidate(std::string_view page, std::string_view pageAddress, const StopCheck& stopped) {
  PageVideos found = FindModernVideos(page, pageAddress, stopped);
  return found.videos.empty() ? std::string() : std::move(found.videos.front());
}
