/*
 * Finds out which charset a page is in, turns its text into UTF-8 and makes addresses plain ASCII
 * for sending. PageTextUtf8 takes the Content-Type it is given, or the one noted for the thread,
 * and passes it to PageCharset; ToUtf8 then converts with iconv, or repairs the text when it is
 * UTF-8 already or the charset is unknown. The noted value is per thread and stays until the next
 * note, so NoteAnswerContentType has to run on the same thread before a page is read without a
 * type.
 */
#include "engine/page_charset.h"

#include <gumbo.h>
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "engine/ascii_text.h"

namespace {

// How far into a page its charset may be declared.
constexpr std::size_t kDeclarationReach = 2048;

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The value after "charset=" in a parameter list, unquoted; empty when there is none.
std::string CharsetParameter(std::string_view text) {
  const std::string lower = Lowered(text);
  std::size_t at = lower.find("charset");
  // A "charset" without '=' after it is passed over: "charset-x; charset=koi8-r" gives "koi8-r".
  // The first one with '=' decides, even if its value is empty.
  while (at != std::string::npos) {
    std::size_t i = at + 7;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    if (i < lower.size() && lower[i] == '=') {
      ++i;
      while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
      const char quote = i < lower.size() && (lower[i] == '"' || lower[i] == '\'') ? lower[i] : 0;
      if (quote) ++i;
      std::size_t end = i;
      while (end < lower.size() && lower[end] != quote && lower[end] != ';' && lower[end] != ' ' &&
             lower[end] != '\t' && lower[end] != ',')
        ++end;
      return lower.substr(i, end - i);
    }
    at = lower.find("charset", at + 7);
  }
  return {};
}

// The result points into the parse tree, so it must be copied before the tree is destroyed. Null
// means the attribute is absent, as opposed to empty.
const char* AttributeOf(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? attribute->value : nullptr;
}

bool IsUtf8Name(const std::string& charset) { return charset == "utf-8" || charset == "utf8"; }

// Appends the UTF-8 bytes of U+FFFD.
void AppendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Length of the well-formed UTF-8 sequence at text[i]; 0 when there is none.
std::size_t Utf8Sequence(std::string_view text, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, and F5 and up would pass U+10FFFF, so they get 0,
  // as do stray continuation bytes.
  const std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  // The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // E2 82 AC thus builds 0x2, 0x82, then 0x20AC.
  std::uint32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  const bool invalid = (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
  return overlong || invalid ? 0 : len;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = Utf8Sequence(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string RepairedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = Utf8Sequence(text, i);
    if (len == 0) {
      AppendReplacement(out);
      // Only one byte is skipped, so good text right after a broken sequence survives: E2 82 41
      // becomes two replacements and "A".
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace

std::string CharsetOfContentType(std::string_view contentType) { return CharsetParameter(contentType); }

std::string DeclaredCharset(std::string_view page) {
  const std::string_view head = page.substr(0, kDeclarationReach);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, head.data(), head.size());
  std::string charset;
  std::vector<const GumboNode*> stack{output->root};
  while (!stack.empty() && charset.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    // The node's data is a union, so the type must be known before v.element is read.
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_META) {
      if (const char* value = AttributeOf(element, "charset")) {
        charset = Lowered(std::string(Trim(value, kHtmlSpaces)));
      } else if (const char* equiv = AttributeOf(element, "http-equiv");
                 equiv && SameTextAscii(Trim(equiv, kHtmlSpaces), "content-type")) {
        if (const char* content = AttributeOf(element, "content")) charset = CharsetParameter(content);
      }
    }
    // Pushed last to first, so that children are popped in page order and the earliest declaration
    // wins.
    for (unsigned i = element.children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return charset;
}

std::string PageCharset(std::string_view page, std::string_view contentType) {
  if (std::string charset = CharsetOfContentType(contentType); !charset.empty()) return charset;
  if (std::string charset = DeclaredCharset(page); !charset.empty()) return charset;
  return "utf-8";
}

std::string ToUtf8(std::string_view text, const std::string& charset) {
  const std::string name = Lowered(charset);
  if (name.empty() || IsUtf8Name(name)) return RepairedUtf8(text);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  // iconv_open reports a charset it does not know with -1, not with null.
  if (cd == reinterpret_cast<iconv_t>(-1)) return RepairedUtf8(text);
  std::string out;
  out.reserve(text.size() * 2);
  std::vector<char> block(16384);
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  // Each round either consumes input or skips one faulty byte, so the loop ends. iconv itself
  // moves in and inLeft forward.
  while (inLeft > 0) {
    char* to = block.data();
    std::size_t toLeft = block.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
    // Appended before the result is checked: on failure the block still holds what was converted
    // ahead of the fault.
    out.append(block.data(), block.size() - toLeft);
    if (rc != static_cast<std::size_t>(-1)) continue;
    // The block was merely full; the next round goes on from the same input with an empty one.
    if (errno == E2BIG) continue;
    // A byte that is no character of the charset, or a sequence cut off at the end: one replacement each.
    AppendReplacement(out);
    ++in;
    --inLeft;
    // Puts the converter back in its initial shift state, so the fault does not colour how the
    // following bytes are read.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* to = block.data();
  std::size_t toLeft = block.size();
  iconv(cd, nullptr, nullptr, &to, &toLeft);  // a stateful charset's closing bytes
  out.append(block.data(), block.size() - toLeft);
  iconv_close(cd);
  return out;
}

namespace {
// Empty on a thread that has noted nothing, in which case the page's own declaration decides.
thread_local std::string tAnswerContentType;
}  // namespace

void NoteAnswerContentType(std::string contentType) { tAnswerContentType = std::move(contentType); }

std::string PageTextUtf8(std::string_view page, std::string_view contentType) {
  return ToUtf8(page, PageCharset(page, contentType.empty() ? std::string_view(tAnswerContentType) : contentType));
}

std::string AddressToSend(const std::string& address, const std::string& pageCharset) {
  bool plain = true;
  for (unsigned char c : address)
    if (c >= 0x80) plain = false;
  if (plain) return address;
  // Tested first because an address may be UTF-8 on a page in another charset, and converting it
  // again would garble it. In ISO-8859-1 a lone E9 becomes C3 A9 and goes out as "%C3%A9".
  const std::string text = IsUtf8(address) ? address : ToUtf8(address, pageCharset);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Read as unsigned so that c >> 4 stays within 0 to 15 as an index. A '%' is ASCII and is
  // copied, so escapes already present are not escaped twice.
  for (unsigned char c : text) {
    if (c >= 0x80) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
