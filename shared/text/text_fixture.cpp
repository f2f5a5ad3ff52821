/*
 * Builds padded table lines in memory and can make one chosen write fail halfway. For the failure,
 * a global counter is set and FailingWriter is installed as the table layer's writer.
 */
#include "shared/text/text_fixture.h"

#include <atomic>
#include <stdexcept>

#include "shared/text/file_splice.h"

namespace {

void AddLine(std::string& out, std::string_view content, std::size_t lineLength) {
  // Keeps the padding count below from wrapping round when the content is too long.
  if (content.size() + 2 > lineLength)
    throw std::invalid_argument("line longer than the line length");
  out += content;
  out.append(lineLength - 2 - content.size(), '_');
  out += "\r\n";
}

}  // namespace

std::string StdfLines(std::initializer_list<std::string_view> contents, std::size_t lineLength) {
  std::string out;
  for (const std::string_view content : contents) AddLine(out, content, lineLength);
  return out;
}

std::string StdfKeys(const std::vector<std::uint32_t>& keys, std::size_t lineLength) {
  std::string out;
  for (const std::uint32_t key : keys) {
    const std::string content = std::to_string(key) + ";" + std::to_string(key);
    AddLine(out, content, lineLength);
  }
  return out;
}

namespace {

std::atomic<int> g_failingWrite{0};

bool FailingWriter(const FileHandle& file, std::uint64_t offset,
                   std::span<const std::uint8_t> bytes) {
  int pending = g_failingWrite.load();
  // Each write takes one count and keeps the value from before it. With 2, the first write passes,
  // the second sees 1 and fails, and later ones see 0 and pass.
  while (pending > 0 && !g_failingWrite.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending == 1) {
    (void)WriteFileAt(file, offset, bytes.first(bytes.size() / 2));
    return false;
  }
  return WriteFileAt(file, offset, bytes);
}

}  // namespace

void FailTextWriteForTesting(int nth) {
  g_failingWrite = nth;
  SetTextBytesWriter(nth > 0 ? FailingWriter : nullptr);
}
