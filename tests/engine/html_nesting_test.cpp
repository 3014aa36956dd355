// The nesting estimate against the HTML parser itself: the estimate must never count much less than the
// tree the parser really builds (else a page could make the parser's work grow with the square of its size
// unseen), and must not count real pages' loose markup as deep.
#include "engine/html_nesting.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const NestingEstimate kNoLimits{1 << 30, ~0ull, ~0ull};

NestingEstimate Estimate(const std::string& page) { return EstimateNesting(page, kNoLimits); }

// The depth of the deepest element of the parser's tree below <body> (or <head>).
int TreeDepth(const std::string& page) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> stack{{output->root, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    deepest = std::max(deepest, depth);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
      stack.push_back({static_cast<const GumboNode*>(children.data[i]), depth + 1});
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return deepest - 1;  // <html> opens <body> at depth 1
}

std::string Repeat(const std::string& unit, int times) {
  std::string page;
  for (int i = 0; i < times; ++i) page += unit;
  return page;
}

// Markup that nests in the parser although it looks closed or flat, and markup that hides tags from the
// parser (a script's text, a comment) or not: the estimate follows the parser in each.
TEST(NestingEstimate, CountsWhatTheParserNests) {
  const int n = 300;
  const std::vector<std::string> units = {
      "<div/>",                                       // only void and SVG/MathML elements close themselves
      "<span></x>",                                   // an end tag of nothing open closes nothing
      "<foo><bar></foo>",                             // unknown end tags close the topmost unknown element
      "<dd><li>",                                     // each closes only its own kind, and not across the other
      "<form><div></form>",                           // </form> leaves what is open in the form open
      "<span><div></span>",                           // no end tag closes across a special element
      "<b><div></b>",                                 // nor does a formatting element's end tag
      "<div><select></div></select>",                 // a select takes in few end tags
      "<select><template><span>",                     // but a template in it does
      "<template><main><tfoot>",                      // a table's rows in a template's body are dropped
      "<svg><font><title><div/>",                     // font leaves SVG only with color, face or size
      "<svg><font color=red><x/>",                    // and with them it does: x/ is HTML again
      "<math><mi><x/>",                               // MathML text points hold HTML
      "<script><!--<script></script></script><div>",  // a script inside "<!--" hides one "</script>"
      "<script><!--</script><div>",                   // "</script>" ends a script inside "<!--"
      "<!-->a<div>",                                  // "<!-->" is a whole comment
      "<!-- --!><div>",                               // and "--!>" ends one
      "<div title='>'><span a=\"x>\" b=<y>",          // '>' inside quotes does not end a tag
      "<table><td><table><td>",                       // cells nest through tables in them
      "<a><div><a>",                                  // a new a closes the old one only when nothing special is between
  };
  for (const std::string& unit : units) {
    const std::string page = Repeat(unit, n);
    const NestingEstimate estimate = Estimate(page);
    const int tree = TreeDepth(page);
    EXPECT_LE(tree, 2 * estimate.deepest + 8) << unit;
    EXPECT_GE(estimate.deepest, n / 2) << unit << " nests in the parser: " << tree;
  }
}

// Loose but real markup stays shallow: ends left out where the parser closes by itself.
TEST(NestingEstimate, LooseMarkupStaysShallow) {
  const std::vector<std::string> units = {
      "<p>text",
      "<li>item",
      "<ul><li>a<li>b</ul>",
      "<dl><dt>term<dd>definition</dl>",
      "<table><tr><td>a<td>b<tr><td>c</table>",
      "<select><option>a<option>b</select>",
      "<h1>title</h2>",
      "<p><img src=x><br/><input></p>",
      "<script>if (a<b) { x = '<div>'; }</script>",
      "<style>div > p { }</style><textarea><div></textarea><title><div></title>",
      "<!-- <div> --><!DOCTYPE html><?php echo '<div>' ?>",
      "<svg><path d='M0'/><g/><circle/></svg>",
      "<font face=arial>a</font><b>b</b><i>c</i>",
      "<div><span>unclosed</div>",
  };
  for (const std::string& unit : units) {
    const std::string page = Repeat(unit, 2000);
    EXPECT_LT(Estimate(page).deepest, 8) << unit;
    EXPECT_LE(TreeDepth(page), 2 * Estimate(page).deepest + 8) << unit;
  }
}

// The walks follow the square of the depth and of a tag's attributes; formatting elements opened again
// are counted one by one.
TEST(NestingEstimate, CountsWalksAndReopenedElements) {
  const NestingEstimate deep = Estimate(Repeat("<div>", 1000));
  EXPECT_GE(deep.walks, 1000u * 999 / 2);
  EXPECT_LE(Estimate(Repeat("<div></div>", 1000)).walks, 4000u);

  std::string attributes = "<div";
  for (int i = 0; i < 1000; ++i) attributes += " a" + std::to_string(i) + "=1";
  EXPECT_GE(Estimate(attributes + ">").walks, 1000u * 999 / 2);

  std::string misnested;
  for (int i = 0; i < 100; ++i) misnested += "<p><b class=c" + std::to_string(i) + "></p>";
  EXPECT_GE(Estimate(misnested + "<p>x</p>").reopened, 100u * 99 / 2);
  // At most three equal formatting elements are kept to open again.
  EXPECT_LE(Estimate(Repeat("<p><b class=c></p>", 100)).reopened, 3u * 100);
}

TEST(NestingEstimate, StopsAtTheLimits) {
  const std::string page = Repeat("<div/>", 100000);
  const NestingEstimate limits{50, ~0ull, ~0ull};
  const NestingEstimate stopped = EstimateNesting(page, limits);
  EXPECT_TRUE(Exceeds(stopped, limits));
  EXPECT_LT(stopped.deepest, 100);
  EXPECT_FALSE(Exceeds(Estimate("<div></div>"), limits));
}

// Tag soup: whatever the mix, the parser's tree is never much deeper than the estimate.
TEST(NestingEstimate, FollowsTheParserOnTagSoup) {
  const std::vector<std::string> tokens = {"<div>",
                                           "</div>",
                                           "<p>",
                                           "</p>",
                                           "<span>",
                                           "</span>",
                                           "<b>",
                                           "</b>",
                                           "<i class=x>",
                                           "</i>",
                                           "<a href=1>",
                                           "</a>",
                                           "<li>",
                                           "<ul>",
                                           "</ul>",
                                           "<dd>",
                                           "<dt>",
                                           "<table>",
                                           "</table>",
                                           "<tr>",
                                           "<td>",
                                           "</td>",
                                           "<th>",
                                           "<tbody>",
                                           "<caption>",
                                           "<svg>",
                                           "</svg>",
                                           "<math>",
                                           "<mi>",
                                           "<title>",
                                           "</title>",
                                           "<foreignObject>",
                                           "<desc>",
                                           "<g/>",
                                           "<g>",
                                           "</g>",
                                           "<font>",
                                           "<font color=1>",
                                           "<select>",
                                           "</select>",
                                           "<option>",
                                           "<optgroup>",
                                           "<form>",
                                           "</form>",
                                           "<foo>",
                                           "</foo>",
                                           "<bar>",
                                           "</bar>",
                                           "<div/>",
                                           "<span/>",
                                           "<h1>",
                                           "</h2>",
                                           "<nobr>",
                                           "<button>",
                                           "</button>",
                                           "<object>",
                                           "</object>",
                                           "<template>",
                                           "</template>",
                                           "<script>",
                                           "</script>",
                                           "<style>",
                                           "<textarea>",
                                           "x",
                                           "<!-->",
                                           "<!--",
                                           "-->",
                                           "<br>",
                                           "</br>",
                                           "<img>",
                                           "<hr>",
                                           "<input>",
                                           "<frameset>",
                                           "<body>",
                                           "</body>",
                                           "<html>",
                                           "<col>",
                                           "<colgroup>",
                                           "<annotation-xml>",
                                           "<mtext>",
                                           "<xmp>",
                                           "<pre>",
                                           "<em>",
                                           "</em>",
                                           "<marquee>",
                                           "<applet>",
                                           "<dialog>",
                                           "<![CDATA[",
                                           "]]>",
                                           "<!--<script>",
                                           "<",
                                           ">",
                                           "=",
                                           "\"",
                                           "'",
                                           "<noframes>",
                                           "<plaintext>",
                                           "<iframe>"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 1500; ++round) {
    std::string page;
    const std::size_t length = random() % 500;
    for (std::size_t i = 0; i < length; ++i) page += tokens[random() % tokens.size()];
    EXPECT_LE(TreeDepth(page), 2 * Estimate(page).deepest + 12) << page;
  }
}

}  // namespace
