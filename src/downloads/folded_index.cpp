/*
 * Counts texts without regard to ASCII case, in an open-addressing hash table with linear probing.
 * A slot holds a hash tag, a count and an offset into texts_, where each text lies lowered behind
 * its eight-byte length. Add finds or creates the slot and frees it when its count runs out; Free
 * closes the gap in the probe run, and Compact drops the dead texts once they outweigh the live
 * ones.
 */
#include "downloads/folded_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// Eight bytes at once with A-Z lowered; bytes of 0x80 and above stay as they are.
std::uint64_t FoldWord(std::uint64_t word) {
  // The top bits are masked off so that no addition carries into the next byte. Adding then sets a
  // byte's top bit from 'A' on, and in the second sum only past 'Z'. For 'G', 0x47 + 0x3f = 0x86
  // but 0x47 + 0x25 = 0x6c, so the byte is marked; 0x80 >> 2 is 0x20, and 0x67 is 'g'.
  const std::uint64_t low = word & (0x7f * kOnes);
  const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word | (upper >> 2);
}

char FoldByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint64_t LengthAt(const std::string& texts, std::uint64_t at) {
  std::uint64_t length = 0;
  std::memcpy(&length, texts.data() + at, sizeof length);
  return length;
}

}  // namespace

std::uint32_t TFoldedIndex::Hash(std::string_view text) {
  // The length goes into the seed because the tail is padded with zeros, which alone would not
  // tell a short text from one ending in zero bytes.
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    h = (h ^ FoldWord(word)) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);
  h = (h ^ FoldWord(tail)) * 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h >> 32);
}

bool TFoldedIndex::SameText(const Slot& slot, std::string_view text) const {
  if (LengthAt(texts_, slot.at) != text.size()) return false;
  const char* kept = texts_.data() + slot.at + sizeof(std::uint64_t);
  // Only the incoming text needs folding; the kept bytes were lowered when Add stored them.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (kept[i] != FoldByte(text[i])) return false;
  return true;
}

std::size_t TFoldedIndex::Find(std::string_view text, std::uint32_t tag) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  // At most half the slots are taken, so a free one ends every search.
  for (std::size_t i = Home(tag);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.count == 0) return kNone;
    if (slot.tag == tag && SameText(slot, text)) return i;
  }
}

// True means the set of texts changed: this one is new or has just gone. A mere change of count
// gives false, as does taking away a text that is not there.
bool TFoldedIndex::Add(std::string_view text, int delta) {
  const std::uint32_t tag = Hash(text);
  std::size_t i = Find(text, tag);
  if (i != kNone) {
    const std::int64_t count = static_cast<std::int64_t>(slots_[i].count) + delta;
    if (count > 0) {
      slots_[i].count = static_cast<std::uint32_t>(count);
      return false;
    }
    Free(i);
    return true;
  }
  if (delta <= 0) return false;
  // Keeps at least half the slots free: 16 slots hold 8 texts, and the ninth doubles them. Growing
  // moves the slots, so the search for a free one starts afresh below.
  if ((size_ + 1) * 2 > slots_.size()) Grow(std::max<std::size_t>(16, slots_.size() * 2));
  const std::size_t mask = slots_.size() - 1;
  for (i = Home(tag); slots_[i].count != 0;) i = (i + 1) & mask;
  slots_[i] = {tag, static_cast<std::uint32_t>(delta), texts_.size()};
  const std::uint64_t length = text.size();
  texts_.append(reinterpret_cast<const char*>(&length), sizeof length);
  const std::size_t start = texts_.size();
  texts_.append(text);
  for (std::size_t k = start; k < texts_.size(); ++k) texts_[k] = FoldByte(texts_[k]);
  ++size_;
  return true;
}

void TFoldedIndex::Reserve(std::size_t texts) {
  // The count has to be a power of two for the masks to work: 1000 texts ask for 2000 slots and
  // get 2048. The table is never made smaller here.
  const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, texts * 2));
  if (wanted > slots_.size()) Grow(wanted);
}

TFoldedIndex::TSlots::TSlots(std::size_t count) {
  const std::size_t bytes = count * sizeof(Slot);
  // Anonymous pages arrive filled with zeros, so each slot starts with count 0, which means free.
  void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  ::madvise(at, bytes, MADV_HUGEPAGE);
  slots_ = static_cast<Slot*>(at);
  count_ = count;
}

TFoldedIndex::TSlots::TSlots(TSlots&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)), count_(std::exchange(other.count_, 0)) {}

TFoldedIndex::TSlots& TFoldedIndex::TSlots::operator=(TSlots&& other) noexcept {
  std::swap(slots_, other.slots_);
  std::swap(count_, other.count_);
  return *this;
}

TFoldedIndex::TSlots::~TSlots() {
  if (slots_) ::munmap(slots_, count_ * sizeof(Slot));
}

void TFoldedIndex::Grow(std::size_t slots) {
  TSlots old = std::move(slots_);
  slots_ = TSlots(slots);
  shift_ = 32 - std::countr_zero(slots);
  const std::size_t mask = slots - 1;
  for (const Slot& slot : old) {
    if (slot.count == 0) continue;
    std::size_t i = Home(slot.tag);
    while (slots_[i].count != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

// Empties the slot and moves later slots of the same run back, so that no search stops short at the hole.
void TFoldedIndex::Free(std::size_t index) {
  unused_ += sizeof(std::uint64_t) + LengthAt(texts_, slots_[index].at);
  --size_;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = index;
  // With the hole at 5, a slot at 6 whose home is 6 stays, while one at 7 whose home is 5 moves
  // into the hole and leaves the new hole at 7.
  for (std::size_t next = (hole + 1) & mask; slots_[next].count != 0; next = (next + 1) & mask) {
    const std::size_t home = Home(slots_[next].tag);
    // The slot stays when its search starts after the hole (cyclically) and no later than where it is.
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = Slot{};
  if (unused_ > 4096 && unused_ * 2 > texts_.size()) Compact();
}

void TFoldedIndex::Compact() {
  std::string kept;
  kept.reserve(texts_.size() - unused_);
  // Slots keep their places and tags; only the offsets change.
  for (Slot& slot : slots_) {
    if (slot.count == 0) continue;
    const std::size_t bytes = sizeof(std::uint64_t) + LengthAt(texts_, slot.at);
    const std::uint64_t at = kept.size();
    kept.append(texts_, slot.at, bytes);
    slot.at = at;
  }
  texts_ = std::move(kept);
  unused_ = 0;
}
