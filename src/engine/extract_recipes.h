#pragma once
// Pieces the site extractors are made of, and the two recipes that many sites share with other values:
// the single-marker forward scan and the media-name search with a completion in front.
#include <string>
#include <string_view>

#include "engine/extractor_host.h"
#include "engine/scanning.h"
#include "sites/catalogue.h"

// What a page fetch does when the page file is missing after a successful request.
enum class MissingPage { Raises, Quiet };

// Fetches the job's URL into the page file and reads it. A request that cannot be opened raises code 1
// after the transfer's own code; a missing page file raises 1 or nothing.
bool FetchSitePage(ExtractorHost& job, std::string& text, MissingPage missing);
// The same, raising code 1 for a missing page too.
bool FetchPage(ExtractorHost& job, std::string& text);

// "http://" + host + path.
std::string HostAddress(std::string_view host, std::string_view path = {});

// The stream request into the job's target, when there is an address; unescaped first when asked to.
void RequestStream(ExtractorHost& job, std::string address, bool unescape);

// Applies a media hit: the video's type and, with changeExtension, the target's extension (an FLV hit
// changes nothing).
void ApplyMediaHit(ExtractorHost& job, const ExtensionHit& hit, bool changeExtension);

// The first ".wmv", ".mov" or ".avi" name of the text (no ".flv" step), as the extension search finds it.
ExtensionHit FindNonFlvMedia(std::string_view text);

// The value after a marker, up to a stop character, with "http://" + Host in front when Host is given.
struct ForwardScan {
  ExtractorKind Site;
  std::string_view Marker;
  char Stop;
  bool Unescape;  // after the completion
  std::string_view Host;
  MissingPage Missing;
};
void RunForwardScan(ExtractorHost& job, ExtractorKind site);

// What is done to the name the extension search found before the completion.
enum class NameCut { None, UpToLastU003d, FirstCharacter };

// The extension search, then Prefix host and path in front of the name it found.
struct MediaRecipe {
  ExtractorKind Site;
  bool ChangeExtension;
  NameCut Cut;
  std::string_view Host;  // no completion when empty
  std::string_view Path;
  bool KeepAbsolute;  // an address holding "http:" is used as found
  bool Unescape;      // after the completion
};
void RunMediaRecipe(ExtractorHost& job, ExtractorKind site);
