// The recapitulation's archive of each build and its text export.
#include <algorithm>
#include <cmath>
#include <system_error>

#include "payroll/engine/money.h"
#include "payroll/reports/recap/recap_rows.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/text/line_text.h"

namespace {

constexpr std::uint32_t kRecapArchiveMagic = 566374;
// The header fields end at byte 20, after the two-byte year at offset 18; the bytes from there to
// 128 stay zero.
constexpr std::uint16_t kRecapArchiveFilled = 20;
constexpr std::uint16_t kRecapArchiveHeaderSize = 128;

}  // namespace

std::vector<std::uint8_t> RecapTable::RecapArchiveBytes(int kind, int month, int year) const {
  // Sized whole at once: the rows are copied in, not appended.
  std::vector<std::uint8_t> bytes(kRecapArchiveHeaderSize + rows_.size(), 0);
  std::uint8_t* h = bytes.data();
  WriteU32(h, kRecapArchiveMagic);
  WriteU16(h + 4, kRecapArchiveFilled);
  WriteU16(h + 6, kRecapArchiveHeaderSize);
  // The stride and the column count are stored in 16 bits and the row count in 32, so larger
  // values would be truncated.
  WriteU16(h + 8, static_cast<std::uint16_t>(stride_));
  WriteU32(h + 10, static_cast<std::uint32_t>(RowCount()));
  WriteU16(h + 14, static_cast<std::uint16_t>(columns_.size()));
  h[16] = static_cast<std::uint8_t>(kind);
  h[17] = static_cast<std::uint8_t>(month);
  WriteU16(h + 18, static_cast<std::uint16_t>(year));
  std::copy(rows_.begin(), rows_.end(), bytes.begin() + kRecapArchiveHeaderSize);
  return bytes;
}

bool RecapTable::WriteRecapArchive(int kind, int month, int year) const {
  if (stride_ == 0) return false;
  const std::filesystem::path folder = GetProgramFolder() / "Archives";
  std::error_code ec;
  // The error code overload keeps a failure from throwing; ec is not examined, and the caller gets
  // the result of the write.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path path =
      folder / StrPrintf("R%02d_%02d_%d.bin", month, year - 2000, kind);
  return WriteFileAtomic(path, RecapArchiveBytes(kind, month, year));
}

// Tab-separated lines ending in CRLF, with a blank line before column titles and after a table;
// row kinds not listed are left out.
std::string RecapTable::RecapExportText() const {
  std::string text;
  for (int i = 0; i < RowCount(); ++i) {
    switch (RowKind(i)) {
      case kRecapTitle:
      case kRecapSubtitle:
        text += TabFieldText(RowLabel(i)) + "\r\n";
        break;
      case kRecapColumnTitles:
        text += "\r\n";
        for (std::size_t c = 0; c < columns_.size(); ++c) {
          if (c > 0) text += '\t';
          text += TabFieldText(columns_[c].title);
        }
        text += "\r\n";
        break;
      case kRecapAmounts:
        text += TabFieldText(RowLabel(i));
        for (int slot = 0; slot < SlotCount(); ++slot) {
          text += '\t';
          const double amount = Amount(i, slot);
          // The tab is already written, so a negligible amount leaves an empty cell and later
          // columns stay aligned. The 1e-9 keeps an amount that falls a binary hair short of
          // kMinMoney.
          if (std::fabs(amount) >= kMinMoney - 1e-9) text += StrPrintf("%.2f", amount);
        }
        text += "\r\n";
        break;
      case kRecapTableEnd:
        text += "\r\n";
        break;
      default:
        break;
    }
  }
  return text;
}

bool RecapTable::ExportRecapText(const std::filesystem::path& path) const {
  // Unlike the archive, which accepts a table with a stride but no rows, the export refuses it and
  // writes no file.
  if (stride_ == 0 || RowCount() == 0) return false;
  return WriteFileAtomic(path, RecapExportText());
}
