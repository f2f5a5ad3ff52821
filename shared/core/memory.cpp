#include "shared/core/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "shared/core/files.h"

namespace {

bool ValidGrowStep(std::int32_t step) {
  return step >= 1 && step <= MemoryBlock::kMaxGrowStep;
}

std::uint8_t UpperLatin(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? std::uint8_t(c - 32) : c;
}

}  // namespace

MemoryBlock::MemoryBlock(std::int32_t initialCapacity, std::int32_t growStep) {
  if (ValidGrowStep(growStep)) growStep_ = growStep;
  // Without the first capacity, the first append tries again.
  (void)GrowTo(initialCapacity > 0 ? initialCapacity : growStep_);
}

void MemoryBlock::SetGrowStep(std::int32_t step) {
  std::lock_guard lock(mutex_);
  if (ValidGrowStep(step)) growStep_ = step;
}

void MemoryBlock::SetSize(std::int32_t n) {
  std::lock_guard lock(mutex_);
  size_ = std::clamp(n, 0, capacity_);
}

void MemoryBlock::Clear() {
  std::lock_guard lock(mutex_);
  size_ = 0;
}

bool MemoryBlock::GrowTo(std::int64_t n) {
  if (n <= capacity_) return true;
  const std::int64_t rounded = (n + growStep_ - 1) / growStep_ * growStep_;
  if (rounded > INT32_MAX) return false;
  std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow)
                                            std::uint8_t[static_cast<std::size_t>(rounded)]);
  if (!grown) return false;
  if (data_) {
    std::memcpy(grown.get(), data_.get(), static_cast<std::size_t>(size_));
  } else {
    std::memset(grown.get(), 0, static_cast<std::size_t>(rounded));
  }
  data_ = std::move(grown);
  capacity_ = static_cast<std::int32_t>(rounded);
  return true;
}

bool MemoryBlock::Reserve(std::int32_t n) {
  std::lock_guard lock(mutex_);
  return GrowTo(n);
}

bool MemoryBlock::Append(const void* source, std::int32_t n) {
  if (n <= 0) return true;
  std::lock_guard lock(mutex_);
  if (!GrowTo(std::int64_t(size_) + n)) return false;
  if (source)
    std::memcpy(data_.get() + size_, source, static_cast<std::size_t>(n));
  else
    std::memset(data_.get() + size_, 0, static_cast<std::size_t>(n));
  size_ += n;
  return true;
}

bool MemoryBlock::Insert(std::int32_t offset, const void* source, std::int32_t n) {
  if (n <= 0) return true;
  if (offset < 0) return false;
  std::lock_guard lock(mutex_);
  if (offset >= size_) {
    if (!GrowTo(std::int64_t(offset) + n)) return false;
    std::memset(data_.get() + size_, 0, static_cast<std::size_t>(offset - size_));
    size_ = offset;
  } else {
    if (!GrowTo(std::int64_t(size_) + n)) return false;
    std::memmove(data_.get() + offset + n, data_.get() + offset,
                 static_cast<std::size_t>(size_ - offset));
  }
  if (source)
    std::memcpy(data_.get() + offset, source, static_cast<std::size_t>(n));
  else
    std::memset(data_.get() + offset, 0, static_cast<std::size_t>(n));
  size_ += n;
  return true;
}

void MemoryBlock::Delete(std::int32_t offset, std::int32_t n) {
  std::lock_guard lock(mutex_);
  if (offset < 0 || n <= 0 || offset >= size_) return;
  if (std::int64_t(offset) + n >= size_) {
    size_ = offset;
    return;
  }
  std::memmove(data_.get() + offset, data_.get() + offset + n,
               static_cast<std::size_t>(size_ - offset - n));
  size_ -= n;
}

bool MemoryBlock::LoadFromFile(const std::filesystem::path& path) {
  auto bytes = LoadFileToGlobal(path);
  if (!bytes || bytes->size() > INT32_MAX) return false;
  std::lock_guard lock(mutex_);
  const auto n = static_cast<std::int32_t>(bytes->size());
  std::unique_ptr<std::uint8_t[]> loaded(new (std::nothrow)
                                             std::uint8_t[std::max<std::size_t>(bytes->size(), 1)]);
  if (!loaded) return false;
  std::memcpy(loaded.get(), bytes->data(), bytes->size());
  data_ = std::move(loaded);
  size_ = n;
  capacity_ = n;
  return true;
}

// ---- StructuredArray -----------------------------------------------------

StructuredArray::StructuredArray(void** ownerItems, std::int32_t* ownerCount, std::int32_t itemSize)
    : itemSize_(itemSize > 0 ? itemSize : 0), ownerItems_(ownerItems), ownerCount_(ownerCount) {
  if (itemSize_ > 0)
    block_ =
        std::make_unique<MemoryBlock>(itemSize_, std::min(itemSize_, MemoryBlock::kMaxGrowStep));
  Sync();
}

StructuredArray::~StructuredArray() {
  block_.reset();
  items_ = nullptr;
  count_ = 0;
  if (ownerItems_) *ownerItems_ = nullptr;
  if (ownerCount_) *ownerCount_ = 0;
}

void StructuredArray::Sync() {
  items_ = block_ ? block_->Data() : nullptr;
  count_ = block_ ? block_->Size() / itemSize_ : 0;
  if (ownerItems_) *ownerItems_ = items_;
  if (ownerCount_) *ownerCount_ = count_;
}

void StructuredArray::Clear() {
  if (block_) block_->Clear();
  Sync();
}

bool StructuredArray::Add(const void* item) {
  const bool ok = item && block_ && block_->Append(item, itemSize_);
  Sync();
  return ok;
}

bool StructuredArray::Insert(std::int32_t index, const void* item) {
  const bool ok = index >= 0 && item && block_ &&
                  std::int64_t(index) * itemSize_ <= INT32_MAX - itemSize_ &&
                  block_->Insert(index * itemSize_, item, itemSize_);
  Sync();
  return ok;
}

void StructuredArray::Delete(std::int32_t index) {
  if (block_ && index >= 0 && index < count_) block_->Delete(index * itemSize_, itemSize_);
  Sync();
}

bool StructuredArray::SaveToFile(const std::filesystem::path& path) const {
  if (!block_ || !block_->Data() || itemSize_ <= 0 || itemSize_ > 0xFFFF) return false;
  const std::size_t bytes = std::size_t(count_) * std::size_t(itemSize_);
  std::vector<std::uint8_t> image(kFileHeaderSize + bytes, 0);
  const auto put16 = [&](std::size_t at, std::uint32_t v) {
    image[at] = std::uint8_t(v);
    image[at + 1] = std::uint8_t(v >> 8);
  };
  put16(6, kFileHeaderSize);
  put16(8, std::uint32_t(itemSize_));
  put16(10, std::uint32_t(count_));
  put16(12, std::uint32_t(count_) >> 16);
  if (bytes > 0) std::memcpy(image.data() + kFileHeaderSize, items_, bytes);
  return WriteFileAtomic(path, image);
}

bool StructuredArray::LoadFromFile(const std::filesystem::path& path, FileHeaderCopy* header) {
  if (header) header->fill(0);
  bool ok = false;
  std::uint64_t size = 0;
  const FileHandle file = OpenFileForReading(path, &size);
  FileHeaderCopy head{};
  if (file && size >= kFileHeaderCopySize && ReadFileAt(file, 0, head)) {
    if (header) *header = head;
    const std::uint64_t headerSize = std::uint64_t(head[6]) | std::uint64_t(head[7]) << 8;
    const std::uint64_t itemSize = std::uint64_t(head[8]) | std::uint64_t(head[9]) << 8;
    const std::uint64_t count = std::uint64_t(head[10]) | std::uint64_t(head[11]) << 8 |
                                std::uint64_t(head[12]) << 16 | std::uint64_t(head[13]) << 24;
    // In 64 bits, and the count bounded by the file before anything is
    // multiplied or allocated: a damaged header can never overrun.
    const bool fits = itemSize != 0 && itemSize == std::uint64_t(itemSize_) && block_ &&
                      headerSize <= size && count <= (size - headerSize) / itemSize &&
                      headerSize + itemSize * count == size && size - headerSize <= INT32_MAX;
    if (fits) {
      std::vector<std::uint8_t> items(std::size_t(size - headerSize));
      if (items.empty() || ReadFileAt(file, headerSize, items)) {
        block_->Clear();
        ok = block_->Append(items.data(), std::int32_t(items.size()));
      }
    }
  }
  Sync();
  return ok;
}

// ---- byte functions ------------------------------------------------------

void ConvertToDosCyrillic(char* text, std::size_t count) {
  if (!text) return;
  if (count == 0) count = std::strlen(text);
  for (std::size_t i = 0; i < count; ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c >= 0xC0) text[i] = static_cast<char>(c - 64);
  }
}

std::size_t FindByteInRange(std::uint8_t byte, const std::uint8_t* buffer, std::size_t from,
                            std::size_t end) {
  if (!buffer) return end;
  for (std::size_t i = from; i < end; ++i)
    if (buffer[i] == byte) return i;
  return end;
}

std::size_t FindTextNoCase(const std::uint8_t* buffer, std::string_view text, std::size_t from,
                           std::size_t end) {
  if (!buffer || text.empty() || end < text.size()) return end;
  const auto first = static_cast<std::uint8_t>(text[0]);
  for (std::size_t p = from; p + text.size() <= end; ++p) {
    if (UpperLatin(buffer[p]) != first) continue;
    std::size_t k = 1;
    while (k < text.size() &&
           UpperLatin(buffer[p + k]) == UpperLatin(static_cast<std::uint8_t>(text[k])))
      ++k;
    if (k == text.size()) return p;
  }
  return end;
}

// ---- mapped buffers ----------------------------------------------------------------

void* AllocateMappedBuffer(std::size_t bytes) {
  void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  return at;
}

void FreeMappedBuffer(void* at, std::size_t bytes) {
  if (at) ::munmap(at, bytes);
}

// ---- kept buffers ------------------------------------------------------------------

namespace {

struct KeptBuffers {
  std::mutex mutex;
  std::vector<ByteBuffer> buffers;  // by capacity, smallest first
  std::size_t bytes = 0;            // their capacities
  int works = 0;                    // whole-folder works under way
};

KeptBuffers& Kept() {
  static KeptBuffers* kept = new KeptBuffers;  // outlives every holder
  return *kept;
}

}  // namespace

ByteBuffer TakeBuffer(std::size_t size) {
  ByteBuffer buffer;
  std::vector<ByteBuffer> dropped;  // freed outside the lock
  if (size >= kKeptBufferMinimum / 2) {
    KeptBuffers& kept = Kept();
    std::lock_guard lock(kept.mutex);
    // The smallest that holds it, and not one much larger: that stays for
    // the load it fits.
    const auto fits = std::find_if(kept.buffers.begin(), kept.buffers.end(), [&](const auto& b) {
      return b.capacity() >= size && b.capacity() <= 2 * size + kKeptBufferMinimum;
    });
    if (fits != kept.buffers.end()) {
      buffer = std::move(*fits);
      kept.bytes -= buffer.capacity();
      kept.buffers.erase(fits);
    } else {
      // A new buffer, larger than those kept smaller than it, which it
      // would push out once given back: they go first, so that the load
      // does not hold them and the new one at once.
      const auto smaller = std::find_if(kept.buffers.begin(), kept.buffers.end(),
                                        [&](const auto& b) { return b.capacity() >= size; });
      for (auto it = kept.buffers.begin(); it != smaller; ++it) kept.bytes -= it->capacity();
      dropped.assign(std::make_move_iterator(kept.buffers.begin()),
                     std::make_move_iterator(smaller));
      kept.buffers.erase(kept.buffers.begin(), smaller);
    }
  }
  dropped.clear();
  if (buffer.capacity() < size) {
    buffer = {};
    buffer.reserve(size + size / 16);
  }
  buffer.resize(size);  // sets nothing (UnsetAllocator)
  return buffer;
}

void KeepBuffer(ByteBuffer&& buffer) {
  ByteBuffer given = std::move(buffer);
  buffer = {};
  if (given.capacity() < kKeptBufferMinimum) return;
  KeptBuffers& kept = Kept();
  std::vector<ByteBuffer> dropped;  // freed outside the lock
  std::lock_guard lock(kept.mutex);
  const auto at = std::lower_bound(
      kept.buffers.begin(), kept.buffers.end(), given.capacity(),
      [](const auto& b, std::size_t capacity) { return b.capacity() < capacity; });
  kept.bytes += given.capacity();
  kept.buffers.insert(at, std::move(given));
  // The smallest go first: the largest are the dearest to take afresh.
  while (kept.buffers.size() > kKeptBuffersAtMost ||
         kept.bytes > kKeptBytesPerLargest * kept.buffers.back().capacity()) {
    kept.bytes -= kept.buffers.front().capacity();
    dropped.push_back(std::move(kept.buffers.front()));
    kept.buffers.erase(kept.buffers.begin());
  }
}

void BeginKeptBuffersWork() {
  KeptBuffers& kept = Kept();
  std::lock_guard lock(kept.mutex);
  ++kept.works;
}

void EndKeptBuffersWork() {
  std::vector<ByteBuffer> dropped;
  {
    KeptBuffers& kept = Kept();
    std::lock_guard lock(kept.mutex);
    if (kept.works > 0 && --kept.works > 0) return;
    dropped.swap(kept.buffers);
    kept.bytes = 0;
  }
  dropped = {};
  // What the work freed goes back to the system, not only to the allocator,
  // which would keep the freed pages of its heap for the program's life.
  malloc_trim(0);
}

std::size_t KeptBufferBytes() {
  KeptBuffers& kept = Kept();
  std::lock_guard lock(kept.mutex);
  return kept.bytes;
}

void ReleaseKeptBuffers() {
  std::vector<ByteBuffer> dropped;  // freed outside the lock
  KeptBuffers& kept = Kept();
  std::lock_guard lock(kept.mutex);
  dropped.swap(kept.buffers);
  kept.bytes = 0;
}
