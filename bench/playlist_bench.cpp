// Downloads one HLS or DASH playlist into an MP4 through the engine; exit status 0 when complete.
// Usage: playlist_bench ADDRESS TARGET
#include <cstdio>

#include "engine/playlist_download.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: playlist_bench ADDRESS TARGET\n");
    return 2;
  }
  PlaylistRequest request;
  request.address = argv[1];
  request.target = argv[2];
  PlaylistOutcome outcome = DownloadPlaylist(request);
  if (outcome != PlaylistOutcome::Complete) std::fprintf(stderr, "outcome %d\n", static_cast<int>(outcome));
  return outcome == PlaylistOutcome::Complete ? 0 : 1;
}
