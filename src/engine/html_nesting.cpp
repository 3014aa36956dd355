#include "engine/html_nesting.h"

#include <gumbo.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr std::size_t npos = std::string_view::npos;

enum Flag : std::uint32_t {
  kVoid = 1u << 0,        // never left open
  kSpecial = 1u << 1,     // ends the search of an unknown end tag, and (but address, div, p) that of li, dd, dt
  kScopeLimit = 1u << 2,  // ends a search "in scope"
  kFormatting = 1u << 3,  // kept in the list of formatting elements, and opened again when closed too early
  kClosesP = 1u << 4,     // closes an open p first
  kRawText = 1u << 5,     // its content is text up to its end tag
  kMarker = 1u << 6,      // starts a new run of formatting elements
  kBreaksOut = 1u << 7,   // ends SVG or MathML content
  kHeading = 1u << 8,
  kScopedEnd = 1u << 9,     // its end tag closes it when it is in scope, whatever is open above it
  kIgnored = 1u << 10,      // html, head, body: never opened a second time
  kTableInside = 1u << 11,  // tbody, thead, tfoot, tr: what a table holds directly
};

using FlagTable = std::array<std::uint32_t, GUMBO_TAG_LAST + 1>;

const FlagTable& Flags() {
  static const FlagTable table = [] {
    FlagTable t{};
    auto set = [&t](std::uint32_t flag, std::initializer_list<const char*> names) {
      for (const char* name : names) t[gumbo_tag_enum(name)] |= flag;
      t[GUMBO_TAG_UNKNOWN] &= ~flag;  // a name the parser does not know is none of these
    };
    set(kVoid, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
                "keygen", "link", "meta", "param", "source", "track", "wbr"});
    set(kSpecial,
        {"address",  "applet",   "area",     "article", "aside",   "base",     "basefont",   "bgsound", "blockquote",
         "body",     "br",       "button",   "caption", "center",  "col",      "colgroup",   "dd",      "details",
         "dir",      "div",      "dl",       "dt",      "embed",   "fieldset", "figcaption", "figure",  "footer",
         "form",     "frame",    "frameset", "h1",      "h2",      "h3",       "h4",         "h5",      "h6",
         "head",     "header",   "hgroup",   "hr",      "html",    "iframe",   "img",        "input",   "keygen",
         "li",       "link",     "listing",  "main",    "marquee", "menu",     "meta",       "nav",     "noembed",
         "noframes", "noscript", "object",   "ol",      "p",       "param",    "plaintext",  "pre",     "script",
         "section",  "select",   "source",   "style",   "summary", "table",    "tbody",      "td",      "template",
         "textarea", "tfoot",    "th",       "thead",   "title",   "tr",       "track",      "ul",      "wbr",
         "xmp"});
    set(kScopeLimit, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
    set(kFormatting, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
    set(kClosesP,
        {"address",    "article", "aside",  "blockquote", "center",    "details", "dir",  "div", "dl", "fieldset",
         "figcaption", "figure",  "footer", "header",     "hgroup",    "main",    "menu", "nav", "ol", "p",
         "section",    "summary", "ul",     "h1",         "h2",        "h3",      "h4",   "h5",  "h6", "pre",
         "listing",    "form",    "hr",     "xmp",        "plaintext", "li",      "dd",   "dt"});
    set(kRawText, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
    set(kMarker, {"applet", "marquee", "object", "td", "th", "caption", "template"});
    set(kBreaksOut, {"b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
                     "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
                     "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
                     "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"});
    set(kHeading, {"h1", "h2", "h3", "h4", "h5", "h6"});
    set(kScopedEnd,
        {"address", "article",  "aside",      "blockquote", "button",  "center",  "details", "dir",     "div",
         "dl",      "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup",  "listing", "main",
         "menu",    "nav",      "ol",         "pre",        "section", "summary", "ul"});
    set(kIgnored, {"html", "head", "body"});
    set(kTableInside, {"tbody", "thead", "tfoot", "tr"});
    return t;
  }();
  return table;
}

bool Has(GumboTag tag, std::uint32_t flag) { return (Flags()[tag] & flag) != 0; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint64_t Hash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

struct Tag {
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  std::uint64_t name = 0;   // of the lower-case name: how SVG and MathML elements are matched
  std::uint64_t attrs = 0;  // of the attributes' text: equal texts are equal attributes
  std::uint64_t attributes = 0;
  bool selfClosing = false;
  bool fontBreaksOut = false;  // a font with color, face or size leaves SVG and MathML content
};

// An element of the stack of open elements.
struct Open {
  GumboTag tag;
  std::uint64_t name;
  bool foreign;     // SVG or MathML
  bool svg;         // SVG (else MathML) when foreign
  bool formatting;  // stands for an entry of the list of formatting elements
};

// An entry of the list of formatting elements, or a marker.
struct Active {
  GumboTag tag;
  std::uint64_t attrs;
  long open;  // its element's place on the stack; -1 when it is not open
  bool marker;
};

class Builder {
 public:
  Builder(std::string_view page, const NestingEstimate& limits, const std::function<bool()>& stopped)
      : page_(page), limits_(limits), stopped_(stopped) {}

  NestingEstimate Run() {
    std::size_t i = 0;
    const std::size_t n = page_.size();
    for (unsigned tags = 0; i < n && !Exceeds(estimate_, limits_); ++tags) {
      if (tags % 4096 == 0 && stopped_ && stopped_()) break;
      const std::size_t lt = page_.find('<', i);
      if (lt != i) Text();
      if (lt == npos || lt + 1 >= n) break;
      const std::size_t p = lt + 1;
      const char c = page_[p];
      if (c == '!' && page_.compare(p, 3, "!--") == 0) {
        i = CommentEnd(p + 3);
      } else if (c == '!' && ForeignContent() && page_.compare(p, 8, "![CDATA[") == 0) {
        const std::size_t end = page_.find("]]>", p + 8);
        i = end == npos ? npos : end + 3;
      } else if (c == '!' || c == '?') {
        i = BogusEnd(p);
      } else if (c == '/' && p + 1 < n && IsAlpha(page_[p + 1])) {
        Tag tag;
        i = ReadTag(p + 1, tag);
        if (i != npos) EndTag(tag);
      } else if (c == '/' && p + 1 < n && page_[p + 1] == '>') {
        i = p + 2;
      } else if (c == '/') {
        i = p + 1 < n ? BogusEnd(p) : npos;
      } else if (IsAlpha(c)) {
        Tag tag;
        i = ReadTag(p, tag);
        if (i != npos) i = StartTag(tag, i);
      } else {
        Text();  // a '<' that starts no tag is text
        i = p;
      }
      if (i == npos) break;  // the rest is a comment, one unfinished tag or text
    }
    return estimate_;
  }

 private:
  // --- the markup's tokens ------------------------------------------------------------------------------

  // Past a comment whose text starts at from; "<!-->", "<!--->", "-->" and "--!>" end one.
  std::size_t CommentEnd(std::size_t from) const {
    if (page_.compare(from, 1, ">") == 0) return from + 1;
    if (page_.compare(from, 2, "->") == 0) return from + 2;
    for (std::size_t d = page_.find("--", from); d != npos; d = page_.find("--", d + 1)) {
      if (page_.compare(d + 2, 1, ">") == 0) return d + 3;
      if (page_.compare(d + 2, 2, "!>") == 0) return d + 4;
    }
    return npos;
  }

  std::size_t BogusEnd(std::size_t from) const {
    const std::size_t close = page_.find('>', from);
    return close == npos ? npos : close + 1;
  }

  // Reads the tag whose name starts at p; past its '>', or npos when the page ends inside it (the tag is
  // then dropped).
  std::size_t ReadTag(std::size_t p, Tag& tag) {
    const std::size_t n = page_.size();
    name_.clear();
    while (p < n && !IsSpace(page_[p]) && page_[p] != '/' && page_[p] != '>') name_ += Lower(page_[p++]);
    tag.tag = gumbo_tagn_enum(name_.data(), static_cast<unsigned>(name_.size()));
    tag.name = Hash(name_);
    const std::size_t attrsStart = p;
    auto done = [&](std::size_t end, std::size_t past) {
      tag.attrs = Hash(page_.substr(attrsStart, end - attrsStart));
      return past;
    };
    while (true) {
      while (p < n && IsSpace(page_[p])) ++p;
      if (p >= n) return npos;
      if (page_[p] == '>') return done(p, p + 1);
      if (page_[p] == '/') {
        if (p + 1 < n && page_[p + 1] == '>') {
          tag.selfClosing = true;
          return done(p, p + 2);
        }
        ++p;
        continue;
      }
      const std::size_t nameStart = p++;  // a leading '=' belongs to the name
      while (p < n && !IsSpace(page_[p]) && page_[p] != '/' && page_[p] != '>' && page_[p] != '=') ++p;
      ++tag.attributes;
      if (tag.tag == GUMBO_TAG_FONT && p - nameStart <= 5) {
        std::string attribute;
        for (std::size_t k = nameStart; k < p; ++k) attribute += Lower(page_[k]);
        if (attribute == "color" || attribute == "face" || attribute == "size") tag.fontBreaksOut = true;
      }
      while (p < n && IsSpace(page_[p])) ++p;
      if (p >= n) return npos;
      if (page_[p] != '=') continue;
      ++p;
      while (p < n && IsSpace(page_[p])) ++p;
      if (p >= n) return npos;
      if (page_[p] == '"' || page_[p] == '\'') {
        const std::size_t close = page_.find(page_[p], p + 1);
        if (close == npos) return npos;
        p = close + 1;
        continue;
      }
      while (p < n && !IsSpace(page_[p]) && page_[p] != '>') ++p;
    }
  }

  // Past the end tag of a raw text element (its content is text), or npos when it has none.
  std::size_t RawTextEnd(std::size_t from) {
    const std::string name = name_;
    for (std::size_t q = page_.find("</", from); q != npos; q = page_.find("</", q + 2)) {
      std::size_t k = 0;
      while (k < name.size() && q + 2 + k < page_.size() && Lower(page_[q + 2 + k]) == name[k]) ++k;
      const std::size_t after = q + 2 + k;
      if (k == name.size() && after < page_.size() &&
          (IsSpace(page_[after]) || page_[after] == '/' || page_[after] == '>')) {
        Tag end;
        return ReadTag(q + 2, end);
      }
    }
    return npos;
  }

  // Whether "script" (any case) starts at p, followed by what ends a tag name.
  bool ScriptNameAt(std::size_t p) const {
    static constexpr std::string_view kScript = "script";
    if (p + kScript.size() >= page_.size()) return false;
    for (std::size_t k = 0; k < kScript.size(); ++k)
      if (Lower(page_[p + k]) != kScript[k]) return false;
    const char after = page_[p + kScript.size()];
    return IsSpace(after) || after == '/' || after == '>';
  }

  // Past the end tag of a script, or npos when it has none. Inside "<!--" a "<script" hides the next
  // "</script>" from the tokenizer, and "-->" ends that.
  std::size_t ScriptEnd(std::size_t from) {
    enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
    int dashes = 0;
    for (std::size_t i = from; i < page_.size();) {
      const char c = page_[i];
      if (state != State::Data) {
        if (c == '-') {
          ++dashes, ++i;
          continue;
        }
        if (c == '>' && dashes >= 2) {
          state = State::Data;
          dashes = 0, ++i;
          continue;
        }
      }
      dashes = 0;
      if (c != '<') {
        ++i;
        continue;
      }
      if (page_.compare(i + 1, 1, "/") == 0 && ScriptNameAt(i + 2)) {
        if (state != State::DoubleEscaped) {
          Tag end;
          return ReadTag(i + 2, end);
        }
        state = State::Escaped;
        i += 8;
      } else if (state == State::Data && page_.compare(i, 4, "<!--") == 0) {
        state = State::Escaped;
        dashes = 2, i += 4;
      } else if (state == State::Escaped && ScriptNameAt(i + 1)) {
        state = State::DoubleEscaped;
        i += 7;
      } else {
        ++i;
      }
    }
    return npos;
  }

  // --- the tree builder's rules, as far as they open and close elements ------------------------------

  // The builder checks the stack for most tags and each attribute against those before it.
  void Charge(const Tag& tag) { estimate_.walks += stack_.size() + tag.attributes * (tag.attributes - 1) / 2; }

  bool IsIntegrationPoint(const Open& e) const {
    static const std::uint64_t kMath[] = {Hash("mi"), Hash("mo"),    Hash("mn"),
                                          Hash("ms"), Hash("mtext"), Hash("annotation-xml")};
    static const std::uint64_t kSvg[] = {Hash("foreignobject"), Hash("desc"), Hash("title")};
    if (e.svg) {
      for (std::uint64_t h : kSvg)
        if (e.name == h) return true;
    } else {
      for (std::uint64_t h : kMath)
        if (e.name == h) return true;
    }
    return false;
  }

  bool ForeignContent() const { return !stack_.empty() && stack_.back().foreign && !IsIntegrationPoint(stack_.back()); }

  // A select takes in few tags, until a template opened in it starts content of its own.
  bool InSelect() const { return !modes_.empty() && stack_[modes_.back()].tag == GUMBO_TAG_SELECT; }

  // Whether the topmost element with tag is open with no limit above it. SVG and MathML elements count as
  // limits: the estimate then closes less than the builder does, never more.
  enum class Scope { Default, Button, List, Table };
  bool InScope(GumboTag tag, Scope scope) {
    for (std::size_t k = stack_.size(); k-- > 0;) {
      ++estimate_.walks;
      const Open& e = stack_[k];
      if (e.foreign) return false;
      if (e.tag == tag) return true;
      if (scope == Scope::Table) {
        if (e.tag == GUMBO_TAG_HTML || e.tag == GUMBO_TAG_TABLE || e.tag == GUMBO_TAG_TEMPLATE) return false;
        continue;
      }
      if (Has(e.tag, kScopeLimit)) return false;
      if (scope == Scope::Button && e.tag == GUMBO_TAG_BUTTON) return false;
      if (scope == Scope::List && (e.tag == GUMBO_TAG_OL || e.tag == GUMBO_TAG_UL)) return false;
    }
    return false;
  }

  // The place of the topmost HTML element with tag, or npos.
  std::size_t Topmost(GumboTag tag) {
    for (std::size_t k = stack_.size(); k-- > 0;) {
      ++estimate_.walks;
      if (!stack_[k].foreign && stack_[k].tag == tag) return k;
    }
    return npos;
  }

  void Push(const Open& e) {
    stack_.push_back(e);
    if (!e.foreign && (e.tag == GUMBO_TAG_SELECT || e.tag == GUMBO_TAG_TEMPLATE)) modes_.push_back(stack_.size() - 1);
    if (static_cast<int>(stack_.size()) > estimate_.deepest) estimate_.deepest = static_cast<int>(stack_.size());
  }
  void Push(const Tag& tag) { Push(Open{tag.tag, tag.name, false, false, false}); }

  void Pop() {
    const Open e = stack_.back();
    const long place = static_cast<long>(stack_.size()) - 1;
    stack_.pop_back();
    if (!modes_.empty() && modes_.back() == stack_.size()) modes_.pop_back();
    if (e.formatting) {
      for (std::size_t k = active_.size(); k-- > 0;) {
        ++estimate_.walks;
        if (active_[k].open == place) {
          active_[k].open = -1;
          break;
        }
      }
    }
    if (!e.foreign && Has(e.tag, kMarker)) ClearToMarker();
  }

  // Pops until the stack holds `size` elements.
  void PopTo(std::size_t size) {
    while (stack_.size() > size) Pop();
  }
  void PopToTag(GumboTag tag) {
    if (std::size_t k = Topmost(tag); k != npos) PopTo(k);
  }

  void ClearToMarker() {
    while (!active_.empty()) {
      const bool marker = active_.back().marker;
      active_.pop_back();
      if (marker) break;
    }
  }

  // Opens again, in order, the formatting elements after the last marker that were closed too early.
  void Reconstruct() {
    if (active_.empty() || active_.back().marker || active_.back().open >= 0) return;
    std::size_t k = active_.size();
    while (k > 0 && !active_[k - 1].marker && active_[k - 1].open < 0) {
      --k;
      ++estimate_.walks;
    }
    for (; k < active_.size(); ++k) {
      Push(Open{active_[k].tag, 0, false, false, true});
      active_[k].open = static_cast<long>(stack_.size()) - 1;
      ++estimate_.reopened;
    }
  }

  void PushFormatting(const Tag& tag) {
    // At most three equal entries after the last marker: the earliest goes.
    int equal = 0;
    std::size_t earliest = npos;
    for (std::size_t k = active_.size(); k-- > 0 && !active_[k].marker;) {
      ++estimate_.walks;
      if (active_[k].tag == tag.tag && active_[k].attrs == tag.attrs) {
        ++equal;
        earliest = k;
      }
    }
    if (equal >= 3) {
      estimate_.walks += active_.size() - earliest;
      active_.erase(active_.begin() + static_cast<long>(earliest));
    }
    Push(Open{tag.tag, tag.name, false, false, true});
    active_.push_back({tag.tag, tag.attrs, static_cast<long>(stack_.size()) - 1, false});
  }

  void PushMarker() { active_.push_back({GUMBO_TAG_UNKNOWN, 0, -1, true}); }

  // The end of a formatting element, roughly as the adoption agency runs it: with a special element open
  // above it, the builder moves elements around and leaves as many open, so nothing is closed here.
  void FormattingEnd(GumboTag tag) {
    std::size_t k = npos;
    for (std::size_t j = active_.size(); j-- > 0;) {
      ++estimate_.walks;
      if (active_[j].marker) break;
      if (active_[j].tag == tag) {
        k = j;
        break;
      }
    }
    if (k == npos) return AnyOtherEnd(tag);
    const long open = active_[k].open;
    if (open < 0) {
      estimate_.walks += active_.size() - k;
      active_.erase(active_.begin() + static_cast<long>(k));
      return;
    }
    if (!InScope(tag, Scope::Default)) return;
    bool furthestBlock = false;
    for (std::size_t j = static_cast<std::size_t>(open) + 1; j < stack_.size() && !furthestBlock; ++j) {
      ++estimate_.walks;
      furthestBlock = stack_[j].foreign || Has(stack_[j].tag, kSpecial);
    }
    if (furthestBlock) {
      stack_[static_cast<std::size_t>(open)].formatting = false;
      estimate_.walks += active_.size() - k;
      active_.erase(active_.begin() + static_cast<long>(k));
      return;
    }
    PopTo(static_cast<std::size_t>(open));
    for (std::size_t j = active_.size(); j-- > 0;) {
      ++estimate_.walks;
      if (active_[j].marker) break;
      if (active_[j].tag == tag && active_[j].open < 0) {
        estimate_.walks += active_.size() - j;
        active_.erase(active_.begin() + static_cast<long>(j));
        break;
      }
    }
  }

  // An end tag the builder matches from the top, stopping at the first special element. Names the parser
  // does not know all match one another.
  void AnyOtherEnd(GumboTag tag) {
    for (std::size_t k = stack_.size(); k-- > 0;) {
      ++estimate_.walks;
      const Open& e = stack_[k];
      if (!e.foreign && e.tag == tag) return PopTo(k);
      if (e.foreign || Has(e.tag, kSpecial)) return;
    }
  }

  // The place of the table whose rows and cells a tag goes into, or npos outside tables (a template hides
  // the tables around it: what it holds then depends on its first tag, and is not closed here).
  std::size_t TableContext() {
    for (std::size_t k = stack_.size(); k-- > 0;) {
      ++estimate_.walks;
      const Open& e = stack_[k];
      if (!e.foreign && e.tag == GUMBO_TAG_TABLE) return k;
      if (!e.foreign && (e.tag == GUMBO_TAG_TEMPLATE || e.tag == GUMBO_TAG_HTML)) return npos;
    }
    return npos;
  }

  // Whether the start tag begins raw text: only when the builder takes it in. (Inside a frameset the builder
  // drops most of them and reads their content as markup; nothing but framesets opens there, and their
  // depth costs no walks.)
  bool HtmlStart(const Tag& tag) {
    const GumboTag t = tag.tag;
    if (Has(t, kIgnored)) return false;
    if (InSelect()) return SelectStart(tag);
    if (t == GUMBO_TAG_SVG || t == GUMBO_TAG_MATH) {
      Reconstruct();
      if (!tag.selfClosing) Push(Open{t, tag.name, true, t == GUMBO_TAG_SVG, false});
      return false;
    }
    if (Has(t, kClosesP)) {
      if (InScope(GUMBO_TAG_P, Scope::Button)) PopToTag(GUMBO_TAG_P);
      if (Has(t, kHeading) && !stack_.empty() && !stack_.back().foreign && Has(stack_.back().tag, kHeading)) Pop();
      if (t == GUMBO_TAG_LI || t == GUMBO_TAG_DD || t == GUMBO_TAG_DT) CloseListItem(t);
      if (t == GUMBO_TAG_XMP) Reconstruct();
      if (t == GUMBO_TAG_PLAINTEXT) plainText_ = true;
      if (!Has(t, kVoid) && !Has(t, kRawText)) Push(tag);
      return Has(t, kRawText);
    }
    switch (t) {
      case GUMBO_TAG_BUTTON:
        if (InScope(GUMBO_TAG_BUTTON, Scope::Default)) PopToTag(GUMBO_TAG_BUTTON);
        Reconstruct();
        Push(tag);
        return false;
      case GUMBO_TAG_A:
        for (std::size_t k = active_.size(); k-- > 0 && !active_[k].marker;) {
          ++estimate_.walks;
          if (active_[k].tag == GUMBO_TAG_A) {
            FormattingEnd(GUMBO_TAG_A);
            break;
          }
        }
        Reconstruct();
        PushFormatting(tag);
        return false;
      case GUMBO_TAG_NOBR:
        Reconstruct();
        if (InScope(GUMBO_TAG_NOBR, Scope::Default)) {
          FormattingEnd(GUMBO_TAG_NOBR);
          Reconstruct();
        }
        PushFormatting(tag);
        return false;
      case GUMBO_TAG_TABLE:
        if (!stack_.empty() && !stack_.back().foreign &&
            (stack_.back().tag == GUMBO_TAG_TABLE || Has(stack_.back().tag, kTableInside)) &&
            InScope(GUMBO_TAG_TABLE, Scope::Table))
          PopToTag(GUMBO_TAG_TABLE);
        Push(tag);
        return false;
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT: {
        const std::size_t table = TableContext();
        if (table == npos) return false;  // outside a table the builder drops them
        PopTo(table + 1);
        Push(tag);
        if (t == GUMBO_TAG_CAPTION) PushMarker();
        return false;
      }
      case GUMBO_TAG_TR: {
        if (InScope(GUMBO_TAG_TR, Scope::Table)) {
          PopToTag(GUMBO_TAG_TR);
        } else {
          const std::size_t table = TableContext();
          if (table == npos) return false;
          std::size_t body = table + 1;
          while (body < stack_.size() && !(!stack_[body].foreign && (stack_[body].tag == GUMBO_TAG_TBODY ||
                                                                     stack_[body].tag == GUMBO_TAG_THEAD ||
                                                                     stack_[body].tag == GUMBO_TAG_TFOOT)))
            ++body, ++estimate_.walks;
          PopTo(body < stack_.size() ? body + 1 : table + 1);
        }
        Push(tag);
        return false;
      }
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH: {
        if (InScope(GUMBO_TAG_TD, Scope::Table)) PopToTag(GUMBO_TAG_TD);
        if (InScope(GUMBO_TAG_TH, Scope::Table)) PopToTag(GUMBO_TAG_TH);
        if (InScope(GUMBO_TAG_TR, Scope::Table)) {
          PopTo(Topmost(GUMBO_TAG_TR) + 1);
        } else {
          const std::size_t table = TableContext();
          if (table == npos) return false;
          PopTo(table + 1);
        }
        Push(tag);
        PushMarker();
        return false;
      }
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        if (!stack_.empty() && !stack_.back().foreign && stack_.back().tag == GUMBO_TAG_OPTION) Pop();
        Reconstruct();
        Push(tag);
        return false;
      default:
        break;
    }
    if (Has(t, kRawText)) return true;
    if (Has(t, kFormatting)) {
      Reconstruct();
      PushFormatting(tag);
      return false;
    }
    Reconstruct();
    if (Has(t, kVoid)) return false;
    Push(tag);
    if (Has(t, kMarker)) PushMarker();
    return false;
  }

  // li closes an open li, dd and dt an open dd or dt, unless a special element other than address, div
  // or p is open above it.
  void CloseListItem(GumboTag t) {
    for (std::size_t k = stack_.size(); k-- > 0;) {
      ++estimate_.walks;
      const Open& e = stack_[k];
      if (e.foreign) return;
      const bool match = t == GUMBO_TAG_LI ? e.tag == GUMBO_TAG_LI : (e.tag == GUMBO_TAG_DD || e.tag == GUMBO_TAG_DT);
      if (match) return PopTo(k);
      if (Has(e.tag, kSpecial) && e.tag != GUMBO_TAG_ADDRESS && e.tag != GUMBO_TAG_DIV && e.tag != GUMBO_TAG_P) return;
    }
  }

  // Inside a select only options, groups and a few others are taken in.
  bool SelectStart(const Tag& tag) {
    const GumboTag t = tag.tag;
    switch (t) {
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        if (!stack_.empty() && stack_.back().tag == GUMBO_TAG_OPTION) Pop();
        if (t == GUMBO_TAG_OPTGROUP && !stack_.empty() && stack_.back().tag == GUMBO_TAG_OPTGROUP) Pop();
        Push(tag);
        return false;
      case GUMBO_TAG_SELECT:
        PopToTag(GUMBO_TAG_SELECT);
        return false;
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_TEXTAREA:
        PopToTag(GUMBO_TAG_SELECT);
        return HtmlStart(tag);
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (TableContext() == npos) return false;
        PopToTag(GUMBO_TAG_SELECT);
        return HtmlStart(tag);
      case GUMBO_TAG_TEMPLATE:
        Push(tag);
        PushMarker();
        return false;
      case GUMBO_TAG_SCRIPT:
        return true;
      default:
        return false;
    }
  }

  // Where to read on after the start tag that ended at `past`.
  std::size_t StartTag(const Tag& tag, std::size_t past) {
    Charge(tag);
    if (ForeignContent()) {
      const bool breaksOut = Has(tag.tag, kBreaksOut) || (tag.tag == GUMBO_TAG_FONT && tag.fontBreaksOut);
      if (!breaksOut) {
        if (!tag.selfClosing) Push(Open{tag.tag, tag.name, true, stack_.back().svg, false});
        return past;
      }
      while (!stack_.empty() && stack_.back().foreign && !IsIntegrationPoint(stack_.back())) Pop();
    }
    const bool rawText = HtmlStart(tag);
    if (plainText_) return npos;  // the rest of the page is text
    if (!rawText) return past;
    return tag.tag == GUMBO_TAG_SCRIPT ? ScriptEnd(past) : RawTextEnd(past);
  }

  void EndTag(const Tag& tag) {
    Charge(tag);
    if (!stack_.empty() && stack_.back().foreign) {
      for (std::size_t k = stack_.size(); k-- > 0 && stack_[k].foreign;) {
        ++estimate_.walks;
        if (stack_[k].name == tag.name) return PopTo(k);
      }
    }
    const GumboTag t = tag.tag;
    if (InSelect()) return SelectEnd(tag);
    if (t == GUMBO_TAG_P) {
      if (InScope(GUMBO_TAG_P, Scope::Button)) PopToTag(GUMBO_TAG_P);
    } else if (t == GUMBO_TAG_LI) {
      if (InScope(GUMBO_TAG_LI, Scope::List)) PopToTag(GUMBO_TAG_LI);
    } else if (Has(t, kHeading)) {
      for (std::size_t k = stack_.size(); k-- > 0;) {
        ++estimate_.walks;
        const Open& e = stack_[k];
        if (e.foreign || Has(e.tag, kScopeLimit)) break;
        if (Has(e.tag, kHeading)) {
          PopTo(k);
          break;
        }
      }
    } else if (Has(t, kFormatting)) {
      FormattingEnd(t);
    } else if (t == GUMBO_TAG_BR) {
      Reconstruct();
    } else if (t == GUMBO_TAG_TABLE || t == GUMBO_TAG_CAPTION || t == GUMBO_TAG_COLGROUP || t == GUMBO_TAG_TD ||
               t == GUMBO_TAG_TH || Has(t, kTableInside)) {
      if (InScope(t, Scope::Table)) PopToTag(t);
    } else if (t == GUMBO_TAG_TEMPLATE) {
      PopToTag(t);
    } else if (t == GUMBO_TAG_DD || t == GUMBO_TAG_DT || t == GUMBO_TAG_APPLET || t == GUMBO_TAG_MARQUEE ||
               t == GUMBO_TAG_OBJECT || Has(t, kScopedEnd)) {
      if (InScope(t, Scope::Default)) PopToTag(t);
    } else if (t == GUMBO_TAG_FORM || Has(t, kIgnored)) {
      // The form element leaves the stack alone (what is open in it stays open); body and html close nothing.
    } else {
      AnyOtherEnd(t);
    }
  }

  void SelectEnd(const Tag& tag) {
    const GumboTag t = tag.tag;
    const std::size_t size = stack_.size();
    if (t == GUMBO_TAG_OPTION) {
      if (size > 0 && stack_.back().tag == GUMBO_TAG_OPTION) Pop();
    } else if (t == GUMBO_TAG_OPTGROUP) {
      if (size > 1 && stack_.back().tag == GUMBO_TAG_OPTION && stack_[size - 2].tag == GUMBO_TAG_OPTGROUP) Pop();
      if (!stack_.empty() && stack_.back().tag == GUMBO_TAG_OPTGROUP) Pop();
    } else if (t == GUMBO_TAG_SELECT || t == GUMBO_TAG_TEMPLATE) {
      PopToTag(t);
    } else if (t == GUMBO_TAG_TABLE || t == GUMBO_TAG_CAPTION || t == GUMBO_TAG_TD || t == GUMBO_TAG_TH ||
               Has(t, kTableInside)) {
      if (!InScope(t, Scope::Table)) return;
      PopToTag(GUMBO_TAG_SELECT);
      EndTag(tag);
    }
  }

  // Text makes the builder open the formatting elements closed too early.
  void Text() {
    if (!ForeignContent() && !InSelect()) Reconstruct();
  }

  std::string_view page_;
  NestingEstimate limits_;
  const std::function<bool()>& stopped_;
  NestingEstimate estimate_;
  std::vector<Open> stack_;
  std::vector<Active> active_;
  std::string name_;                // of the tag read last
  std::vector<std::size_t> modes_;  // places of the open selects and templates
  bool plainText_ = false;
};

}  // namespace

bool Exceeds(const NestingEstimate& estimate, const NestingEstimate& limits) {
  return estimate.deepest > limits.deepest || estimate.walks > limits.walks || estimate.reopened > limits.reopened;
}

NestingEstimate EstimateNesting(std::string_view page, const NestingEstimate& limits,
                                const std::function<bool()>& stopped) {
  return Builder(page, limits, stopped).Run();
}
