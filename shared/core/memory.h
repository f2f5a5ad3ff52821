// Growable byte buffers, arrays of fixed-size items on top of them, and the
// byte functions for code-page conversion and searching in buffers.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// A growable byte buffer with its own lock.  The capacity grows in whole
// grow steps (1 to 16384 bytes, 128 unless set); after LoadFromFile it is the
// size of the file.  Data() and Size() read without the lock; a pointer from
// Data() is invalid after a growth, so owners that share a block between
// threads guard it themselves (Lock/Unlock).
class MemoryBlock {
 public:
  static constexpr std::int32_t kDefaultGrowStep = 128;
  static constexpr std::int32_t kMaxGrowStep = 16384;

  explicit MemoryBlock(std::int32_t initialCapacity = 0, std::int32_t growStep = kDefaultGrowStep);
  virtual ~MemoryBlock() = default;
  MemoryBlock(const MemoryBlock&) = delete;
  MemoryBlock& operator=(const MemoryBlock&) = delete;

  void SetGrowStep(std::int32_t step);
  std::int32_t GrowStep() const { return growStep_; }
  std::uint8_t* Data() { return data_.get(); }
  const std::uint8_t* Data() const { return data_.get(); }
  std::int32_t Size() const { return size_; }
  std::int32_t Capacity() const { return capacity_; }
  // The caller keeps n within the capacity.
  void SetSize(std::int32_t n);
  void Clear();
  [[nodiscard]] bool Reserve(std::int32_t n);
  // Appends n bytes (zeros when source is null).
  [[nodiscard]] bool Append(const void* source, std::int32_t n);
  // Inserts n bytes at offset (zeros when source is null); an offset past the
  // end first zero-fills the gap.
  [[nodiscard]] bool Insert(std::int32_t offset, const void* source, std::int32_t n);
  void Delete(std::int32_t offset, std::int32_t n);
  [[nodiscard]] bool LoadFromFile(const std::filesystem::path& path);

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  std::recursive_mutex& Mutex() { return mutex_; }

 private:
  [[nodiscard]] bool GrowTo(std::int64_t n);  // with the lock held

  std::recursive_mutex mutex_;
  std::unique_ptr<std::uint8_t[]> data_;
  std::int32_t size_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t growStep_ = kDefaultGrowStep;
};

// An array of fixed-size items in a MemoryBlock.  After every change it
// publishes its first item's address and its count into the owner's two
// variables (either may be absent), so the owner may index the items at once.
class StructuredArray {
 public:
  StructuredArray(void** ownerItems, std::int32_t* ownerCount, std::int32_t itemSize);
  virtual ~StructuredArray();
  StructuredArray(const StructuredArray&) = delete;
  StructuredArray& operator=(const StructuredArray&) = delete;

  std::uint8_t* Items() const { return items_; }
  std::int32_t Count() const { return count_; }
  std::int32_t ItemSize() const { return itemSize_; }
  std::uint8_t* Item(std::int32_t index) const {
    return items_ + std::ptrdiff_t(index) * itemSize_;
  }
  // The item as its N bytes; N is the item size.
  template <std::size_t N>
  std::span<std::uint8_t, N> ItemBytes(std::int32_t index) const {
    assert(N == std::size_t(itemSize_) && index >= 0 && index < count_);
    return std::span<std::uint8_t, N>(Item(index), N);
  }

  void Clear();
  [[nodiscard]] bool Add(const void* item);
  // Inserts before index; an index past the end leaves zero-filled items in
  // between.
  [[nodiscard]] bool Insert(std::int32_t index, const void* item);
  void Delete(std::int32_t index);
  void Sync();

  // The file image: a 128-byte header (little-endian: u16 header size at 6,
  // u16 item size at 8, u32 item count at 10, zeros elsewhere), then the
  // items as they lie in the array.
  static constexpr std::size_t kFileHeaderSize = 128;
  static constexpr std::size_t kFileHeaderCopySize = 18;
  using FileHeaderCopy = std::array<std::uint8_t, kFileHeaderCopySize>;
  // Writes the image whole or not at all (a temporary file in the same
  // folder moved over the path).  False for an array without memory.
  bool SaveToFile(const std::filesystem::path& path) const;
  // Replaces the items with those of the file when the file is longer than
  // 17 bytes, its item size is this array's, and header size + item size *
  // count is exactly its size; otherwise the items stay as they were.  The
  // first 18 bytes, when they could be read, go to `header` (zeroed first)
  // whether the rest is accepted or not.
  bool LoadFromFile(const std::filesystem::path& path, FileHeaderCopy* header = nullptr);

 private:
  std::unique_ptr<MemoryBlock> block_;
  std::uint8_t* items_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t itemSize_ = 0;
  void** ownerItems_ = nullptr;
  std::int32_t* ownerCount_ = nullptr;
};

// Converts every byte 0xC0-0xFF (the Cyrillic letters А to я) to the code page
// of Bulgarian DOS printers and bank systems by subtracting 64.  count 0 means
// up to the terminating NUL.
void ConvertToDosCyrillic(char* text, std::size_t count);
// Position of the first occurrence of the byte in [from, end); end when absent.
std::size_t FindByteInRange(std::uint8_t byte, const std::uint8_t* buffer, std::size_t from,
                            std::size_t end);
// First position p >= from with p + length(text) <= end where the text
// occurs, Latin letters matched without regard to case; the buffer's first
// byte, upper-cased when a Latin letter, must equal the text's first byte
// exactly.  end when absent or when the text is empty.
std::size_t FindTextNoCase(const std::uint8_t* buffer, std::string_view text, std::size_t from,
                           std::size_t end);

// Memory of its own for a large buffer (kMappedBufferMinimum bytes and
// more): pages mapped for it alone, which go back to the system the moment
// it is freed, not into the allocator's heap, where freed pages stay the
// process's, among other free memory, until the heap is trimmed.  Allocate
// throws std::bad_alloc when the system has none.
inline constexpr std::size_t kMappedBufferMinimum = std::size_t(1) << 20;
void* AllocateMappedBuffer(std::size_t bytes);
void FreeMappedBuffer(void* at, std::size_t bytes);

// An allocator that leaves unset the items a container makes room for
// without a value (resize, the new items of a grown vector): a buffer a
// read fills is written once, by the read, not first with zeros.  Items
// given a value are made with it.  Room of kMappedBufferMinimum bytes and
// more is mapped memory of its own (AllocateMappedBuffer).
template <typename T>
class UnsetAllocator : public std::allocator<T> {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() noexcept = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < kMappedBufferMinimum) return std::allocator<T>::allocate(n);
    return static_cast<T*>(AllocateMappedBuffer(n * sizeof(T)));
  }
  void deallocate(T* at, std::size_t n) noexcept {
    if (n * sizeof(T) < kMappedBufferMinimum)
      std::allocator<T>::deallocate(at, n);
    else
      FreeMappedBuffer(at, n * sizeof(T));
  }

  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// The bytes of a file read whole or of a table's image: a vector whose
// growth leaves the new bytes unset.
using ByteBuffer = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

// Large byte buffers the program keeps once it has them (a table's image, a
// file read whole: a month's archive, a file copied), so that a load reads
// into memory the process already has instead of memory taken afresh from
// the system and faulted in page by page.  A buffer goes back with
// KeepBuffer when its holder is done with it; TakeBuffer hands out the
// smallest kept buffer that holds the size without growing, else a new one
// with room to grow by a sixteenth in place.  Buffers of at least
// kKeptBufferMinimum bytes are kept (the allocator reuses smaller ones
// itself), the largest: kKeptBuffersAtMost of them, holding together at
// most kKeptBytesPerLargest times the largest (the spare a table's load
// again reads into while its image is held; the image before then becomes
// the spare); the rest are freed.
//
// Whole-folder work (folder_work.h: the close, the month end, a restore,
// the conversion, a backup) loads the same large files again and again:
// while such work goes on, the buffers it gives back serve its next loads.
// So does a pass of the payslips (payroll/engine/recalc.cpp: the tables it
// loads again, the staff table the first pass widens) and the taking down
// of the tables (shared/records/registry_scope.h: their images given
// back).  When the last such work of the process ends, every kept buffer
// is freed: a program holds no more after such work than before it, and
// after its start (its first pass) no more than it uses.
// Any thread may take and give back.
inline constexpr std::size_t kKeptBufferMinimum = std::size_t(1) << 20;
inline constexpr std::size_t kKeptBuffersAtMost = 24;
inline constexpr std::size_t kKeptBytesPerLargest = 1;
// A buffer of `size` bytes, unset: the caller writes every byte (a read
// over it) or sets them.
ByteBuffer TakeBuffer(std::size_t size);
void KeepBuffer(ByteBuffer&& buffer);
// Such work of the process begins and ends (FolderWork, the pass and the
// tables' taking down call them); the end of the last one frees every kept
// buffer.
void BeginKeptBuffersWork();
void EndKeptBuffersWork();
// The bytes of the buffers kept now, and every kept buffer freed (for
// tests).
std::size_t KeptBufferBytes();
void ReleaseKeptBuffers();
