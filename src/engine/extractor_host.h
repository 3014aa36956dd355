#pragma once
// What an extractor may ask of the job it runs in. The job owns the transport and the events; extractors
// are free functions over this interface, so they can also run against a host that serves pages from
// memory.
#include <string>
#include <string_view>
#include <vector>

#include "engine/error_codes.h"
#include "engine/page_rules.h"

// How a document request ended.
enum class Fetch {
  NotOpened,  // the request could not be opened or was answered with an error (its code is raised)
  Missing,    // the request went through but left no document to read
  Read,       // the document's text was read
};

// How the generic path's page request ended.
enum class PageAnswer {
  NotOpened,  // as Fetch::NotOpened
  Missing,    // as Fetch::Missing
  Read,       // the page's text was read
  Media,      // the answer was the video itself (or its playlist) and was downloaded as the job's stream
  TooLarge,   // the page was larger than a page can be and was dropped unread
};

class ExtractorHost {
 public:
  virtual ~ExtractorHost() = default;

  // The page address the job works on; an extractor may replace it by the page that really holds the
  // video (a link page's target).
  virtual const std::string& PageAddress() const = 0;
  virtual void SetPageAddress(std::string address) = 0;

  // Requests address as a page document and reads its text (empty unless Read).
  virtual Fetch FetchDocument(const std::string& address, std::string& text) = 0;

  // Requests the stream into the job's target. False when the address cannot be opened or the server
  // answers with an error status.
  virtual bool RequestStream(const std::string& address) = 0;

  // Requests the page address, which may be answered with the video itself: the answer decides. On Read,
  // finalAddress is the page's address after redirects.
  virtual PageAnswer FetchPageOrMedia(std::string& text, std::string& finalAddress) = 0;

  // Requests a media address found on a page: the video's type comes from the address, else from the
  // answer; a playlist (by address or answer) is downloaded with the playlist downloader. referer, when
  // not empty, is sent with each request.
  virtual bool RequestMedia(const std::string& address, const std::string& referer) = 0;

  // Requests a page in a frame of the page at referer (sent with it) and reads its text.
  virtual Fetch FetchFrame(const std::string& address, const std::string& referer, std::string& text) = 0;

  // A page names these videos (their addresses, the first the one saved unless another is wanted).
  virtual void VideosFound(const std::vector<std::string>& videos) = 0;
  // Which of the page's videos the job saves: 0 for the first.
  virtual std::size_t VideoWanted() const = 0;
  // Saves the page's subtitles beside the video when the job is asked to; a track that cannot be had is
  // noted, and the video still comes.
  virtual void SaveSubtitles(const std::vector<SubtitleTrack>& tracks, const std::string& referer) = 0;
  // Whether the job saves subtitles at all: when not, the page need not be read for them.
  virtual bool SubtitlesWanted() const = 0;

  virtual void RaiseError(EngineError code) = 0;

  // Whether the job was told to stop: reading a long page gives up then.
  virtual bool StopRequested() const = 0;

  // The type of the video being fetched (VideoTypes) and the extension of the target (".wmv"...).
  virtual void SetVideoType(int type) = 0;
  virtual void SetTargetExtension(std::string_view extension) = 0;
};
