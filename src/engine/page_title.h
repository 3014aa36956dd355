#pragma once
// What names a video when the user gave no name: its page's title, or the file name its server gives.
#include <string>
#include <string_view>

// The video's title on a page given as UTF-8: og:title, else the JSON-LD name (a VideoObject's first),
// else <title> without a trailing " - Site" or " | Site" when og:site_name names the site. Entities
// decoded, white space runs made one space, trimmed; empty when the page names nothing.
std::string PageTitle(std::string_view utf8Page);

// The file name a Content-Disposition value gives, as UTF-8: filename* (RFC 5987: charset, language and
// percent-encoded bytes) first, then filename (quoted or not). Any folder part is dropped; empty when
// there is none.
std::string DispositionFileName(std::string_view value);
