#pragma once
// What another local user could leave in a private folder under a name the program writes or reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

enum class Plant { LinkToVictim, Fifo, HardLinkToForeignFile };

struct PlantCase {
  const char* what;
  Plant plant;
};

inline constexpr PlantCase kPlantCases[] = {{"symbolic link", Plant::LinkToVictim},
                                            {"FIFO", Plant::Fifo},
                                            {"hard link to another user's file", Plant::HardLinkToForeignFile}};

// A hard link to another user's file needs root to give the file away.
inline bool CanPlant(Plant plant) { return plant != Plant::HardLinkToForeignFile || getuid() == 0; }

// Puts `plant` at `at`, aimed at `victim` (an existing file); call under ASSERT_NO_FATAL_FAILURE.
inline void PlantAt(Plant plant, const std::string& at, const std::string& victim) {
  switch (plant) {
    case Plant::LinkToVictim:
      ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
      break;
    case Plant::Fifo:
      ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
      break;
    case Plant::HardLinkToForeignFile:
      ASSERT_EQ(chown(victim.c_str(), 65534, 65534), 0);
      ASSERT_EQ(link(victim.c_str(), at.c_str()), 0);
      break;
  }
}
