#pragma once
// Rows of a kept list whose every field differs from row to row, so a mixed-up or half-read list shows.
#include <string>
#include <vector>

#include "downloads/kept_list.h"

inline std::vector<TKeptRow> KeptRows(int count, const char* tag) {
  std::vector<TKeptRow> rows;
  for (int i = 0; i < count; ++i) {
    TKeptRow row;
    const std::string n = std::to_string(i);
    row.Name = std::string(tag) + " video " + n;
    row.URL = "http://www.youtube.com/watch?v=" + std::string(tag) + "-" + n;
    row.FileName = "/home/u/Zelvo Downloads/" + std::string(tag) + " video " + n + ".flv";
    row.VideoType = i % 4;
    row.Completed = i % 3 == 0;
    row.TotalSize = 1000000 + i;
    row.Downloaded = i * 7;
    row.ErrorCode = static_cast<std::uint32_t>(i % 9);
    row.Ended = i % 5 == 1 ? TKeptRow::End::NoVideo : TKeptRow::End::None;
    rows.push_back(row);
  }
  return rows;
}

// The two lists the crash-safety saver alternates between: megabytes each, so a kill often lands while
// the bytes are being written.
inline std::vector<TKeptRow> SaverVersion(int which) {
  const std::string tag = std::string(which == 0 ? "first" : "second") + std::string(400, 'x');
  return KeptRows(which == 0 ? 3000 : 5000, tag.c_str());
}
