#include "engine/page_title.h"

#include <gumbo.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "engine/address_name.h"
#include "engine/ascii_text.h"
#include "engine/html_nesting.h"
#include "engine/page_charset.h"

namespace {

// A title is in a page's first part; a page made to nest deeply is not worth building a tree of.
constexpr std::size_t kTitleReach = 1024 * 1024;
constexpr int kMaxNesting = 4096;

// White space runs made one space, trimmed.
std::string Collapsed(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

const char* AttributeOf(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? attribute->value : nullptr;
}

std::string TextOf(const GumboElement& element) {
  std::string text;
  for (unsigned i = 0; i < element.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
      text += child->v.text.text;
  }
  return text;
}

bool IsType(const nlohmann::json& object, std::string_view type) {
  const auto it = object.find("@type");
  if (it == object.end()) return false;
  if (it->is_string()) return SameTextAscii(it->get_ref<const std::string&>(), type);
  if (it->is_array())
    for (const auto& t : *it)
      if (t.is_string() && SameTextAscii(t.get_ref<const std::string&>(), type)) return true;
  return false;
}

std::string NameOf(const nlohmann::json& object) {
  const auto it = object.find("name");
  return it != object.end() && it->is_string() ? Collapsed(it->get_ref<const std::string&>()) : std::string();
}

// The objects of a JSON-LD block: the block itself, the items of an array or of "@graph", and their
// "video" objects.
void CollectObjects(const nlohmann::json& value, std::vector<const nlohmann::json*>& out, int depth = 0) {
  if (depth > 4) return;
  if (value.is_array()) {
    for (const auto& item : value) CollectObjects(item, out, depth + 1);
    return;
  }
  if (!value.is_object()) return;
  out.push_back(&value);
  for (const char* key : {"@graph", "video"})
    if (const auto it = value.find(key); it != value.end()) CollectObjects(*it, out, depth + 1);
}

// A VideoObject's name, else the first named top-level object's.
std::string JsonLdName(const std::vector<std::string>& blocks) {
  std::vector<const nlohmann::json*> objects;
  std::vector<nlohmann::json> parsed;
  parsed.reserve(blocks.size());
  for (const std::string& block : blocks) {
    nlohmann::json value = nlohmann::json::parse(block, nullptr, false);
    if (!value.is_discarded()) parsed.push_back(std::move(value));
  }
  for (const auto& value : parsed) CollectObjects(value, objects);
  for (const auto* object : objects)
    if (IsType(*object, "VideoObject"))
      if (std::string name = NameOf(*object); !name.empty()) return name;
  for (const auto* object : objects)
    if (std::string name = NameOf(*object); !name.empty()) return name;
  return {};
}

// The title without the site's name after its last " - " or " | ".
std::string WithoutSiteName(const std::string& title, const std::string& site) {
  if (site.empty()) return title;
  for (const char* separator : {" - ", " | "}) {
    const std::string tail = separator + site;
    if (title.size() > tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0)
      return Collapsed(title.substr(0, title.size() - tail.size()));
  }
  return title;
}

}  // namespace

std::string PageTitle(std::string_view utf8Page) {
  std::string_view page = utf8Page.substr(0, kTitleReach);
  const std::uint64_t size = page.size();
  const NestingEstimate limits{kMaxNesting, 32 * size + std::uint64_t{kMaxNesting} * kMaxNesting, size / 8 + 65536};
  if (Exceeds(EstimateNesting(page, limits), limits)) return {};
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  std::string ogTitle, siteName, title;
  std::vector<std::string> jsonLd;
  std::vector<const GumboNode*> stack{output->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_META) {
      const char* key = AttributeOf(element, "property");
      if (!key) key = AttributeOf(element, "name");
      const char* content = AttributeOf(element, "content");
      if (key && content) {
        if (ogTitle.empty() && SameTextAscii(Trim(key, kHtmlSpaces), "og:title")) ogTitle = Collapsed(content);
        if (siteName.empty() && SameTextAscii(Trim(key, kHtmlSpaces), "og:site_name")) siteName = Collapsed(content);
      }
    } else if (element.tag == GUMBO_TAG_TITLE && title.empty()) {
      title = Collapsed(TextOf(element));
    } else if (element.tag == GUMBO_TAG_SCRIPT) {
      const char* type = AttributeOf(element, "type");
      if (type && SameTextAscii(Trim(type, kHtmlSpaces), "application/ld+json")) jsonLd.push_back(TextOf(element));
    }
    // <title> inside <svg> is no page title.
    if (element.tag == GUMBO_TAG_SVG) continue;
    for (unsigned i = element.children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  if (!ogTitle.empty()) return ogTitle;
  if (std::string name = JsonLdName(jsonLd); !name.empty()) return name;
  return WithoutSiteName(title, siteName);
}

namespace {

// The parameters of a header value: name (lower case) and value (unquoted), after the first ";".
std::vector<std::pair<std::string, std::string>> Parameters(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const std::size_t eq = value.find_first_of("=;", i);
    if (eq == std::string_view::npos || value[eq] == ';') {
      i = eq;
      continue;
    }
    std::string name(Trim(value.substr(i, eq - i), " \t"));
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::size_t j = eq + 1;
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    std::string text;
    if (j < value.size() && value[j] == '"') {
      for (++j; j < value.size() && value[j] != '"'; ++j) {
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        text += value[j];
      }
      i = value.find(';', j);
    } else {
      const std::size_t end = value.find(';', j);
      text = std::string(Trim(value.substr(j, end == std::string_view::npos ? value.size() - j : end - j), " \t"));
      i = end;
    }
    out.emplace_back(std::move(name), std::move(text));
  }
  return out;
}

std::string WithoutFolder(std::string name) {
  if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

}  // namespace

std::string DispositionFileName(std::string_view value) {
  std::string plain;
  for (const auto& [name, text] : Parameters(value)) {
    if (name == "filename*") {
      // charset'language'bytes
      const std::size_t first = text.find('\''),
                        second = first == std::string::npos ? first : text.find('\'', first + 1);
      if (second == std::string::npos) continue;
      const std::string decoded = ToUtf8(PercentDecoded(std::string_view(text).substr(second + 1)),
                                         first == 0 ? std::string("utf-8") : text.substr(0, first));
      if (std::string file = WithoutFolder(decoded); !file.empty()) return file;
    } else if (name == "filename" && plain.empty()) {
      plain = WithoutFolder(text);
    }
  }
  return plain;
}
