#pragma once
// Texts counted as the duplicate test compares them: ASCII letters without case, every other byte as it is.
// A list of a million rows looks each name and address up as it is added; a node-based map costs several
// cache misses a look-up there. This keeps its slots in one array, probed in a row, and the texts in one
// buffer, so a look-up touches one slot and, only when it matches, its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFoldedIndex {
 public:
  bool Contains(std::string_view text) const { return Find(text, Hash(text)) != kNone; }
  // Adds delta to the text's count; a text whose count falls to 0 or below leaves. True when the text
  // came in or left.
  bool Add(std::string_view text, int delta);
  std::size_t Size() const { return size_; }
  // Room for this many texts without growing on the way.
  void Reserve(std::size_t texts);

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  struct Slot {
    std::uint32_t tag = 0;    // the hash's high half; it also says where the text's search starts
    std::uint32_t count = 0;  // 0: the slot is free
    std::uint64_t at = 0;     // where the text is in texts_: its length (4 bytes), then its folded bytes
  };

  static std::uint32_t Hash(std::string_view text);
  std::size_t Home(std::uint32_t tag) const { return tag >> shift_; }
  std::size_t Find(std::string_view text, std::uint32_t tag) const;
  bool SameText(const Slot& slot, std::string_view text) const;
  void Grow(std::size_t slots);
  void Free(std::size_t index);
  void Compact();

  // Zeroed pages of their own: a free slot is all zeros, and a large table asks for huge pages, as its
  // look-ups land anywhere in it.
  class TSlots {
   public:
    TSlots() = default;
    explicit TSlots(std::size_t count);
    TSlots(TSlots&& other) noexcept;
    TSlots& operator=(TSlots&& other) noexcept;
    ~TSlots();
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Slot& operator[](std::size_t i) { return slots_[i]; }
    const Slot& operator[](std::size_t i) const { return slots_[i]; }
    Slot* begin() { return slots_; }
    Slot* end() { return slots_ + count_; }

   private:
    Slot* slots_ = nullptr;
    std::size_t count_ = 0;
  };
  TSlots slots_;
  std::string texts_;
  std::size_t size_ = 0;
  std::size_t unused_ = 0;  // bytes of texts_ that belong to texts gone
  int shift_ = 32;
};
