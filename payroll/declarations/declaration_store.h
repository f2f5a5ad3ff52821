// The declaration-1 records: one 149-byte record per employee and month,
// each stored as one field of the employee's record in NOIData.dat (table
// 10210; RecordId = the employee's Staff RecordId), tag (year - 2000) * 256 +
// month.  Months of finished years move to yearly archive files
// "Archives/NAP_<year>.dat" of the same format.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "shared/records/codec.h"

inline constexpr std::size_t kDeclarationRecordSize = 149;

// The record's bytes; the offsets of the fields are fixed.
struct Declaration1Record {
  std::array<std::uint8_t, kDeclarationRecordSize> bytes{};

  static constexpr std::uint8_t kFlagForSending = 1;
  static constexpr std::uint8_t kFlagEditedByHand = 2;
  static constexpr std::uint8_t kCorrection = 0xCA;  // 'К' in Windows-1251

  std::uint8_t Flags() const { return bytes[0]; }
  void SetFlags(std::uint8_t flags) { bytes[0] = flags; }
  std::uint8_t CorrectionCode() const { return bytes[1]; }
  void SetCorrectionCode(std::uint8_t code) { bytes[1] = code; }
};

// The field tag of a month; 0 for a month outside 1-12 or a year outside
// 2000-2200.
FieldTag DeclarationTag(int month, int year);
// The month of the NOIData record: true when stored with 149 or 144 bytes
// (copied) or 107 (the oldest layout, converted); the record is zeroed first.
[[nodiscard]] bool ReadDeclarationMonth(int month, int year, Declaration1Record& out,
                                        ConstRecordSpan noiRecord);
// Puts the record into the NOIData record under its tag, dropping the oldest
// stored months first when the record would outgrow 8192 bytes.
void UpdateDeclarationMonth(int month, int year, const Declaration1Record& record,
                            RecordSpan noiRecord);
// Reads the employee's NOIData record (a new one when he has none), puts the
// month into it and writes it; false only for RecordId 0.
[[nodiscard]] bool WriteDeclarationMonth(std::uint32_t staffId, int month, int year,
                                         const Declaration1Record& record);
// The same in the memory of the registered table only, for a caller that
// saves the table whole (the month close); false when it is not registered.
[[nodiscard]] bool PutDeclarationMonth(std::uint32_t staffId, int month, int year,
                                       const Declaration1Record& record);
// The same for one employee of many: a record the table does not hold yet
// is kept in `added`, for the caller to insert them all at once
// (TableDataContainer::InsertNewRecords) instead of one by one, each moving
// the records after it.
[[nodiscard]] bool PutDeclarationMonth(std::uint32_t staffId, int month, int year,
                                       const Declaration1Record& record,
                                       std::vector<std::vector<std::uint8_t>>& added);

// Program folder + "Archives/NAP_<year>.dat".
std::filesystem::path NapArchivePath(int year);
// Moves the months of the year from NOIData.dat into the year's archive,
// marked as corrections and no longer for sending.  Months already in the
// archive file stay there (a moved month replaces one of the same tag).  The
// archive is written first; nothing moves when it cannot be read or written.
void UpdateNapArchive(int year);
// UpdateNapArchive of every year from 2003 to two years before the year (the
// program's start moves them), the years of which the table holds no month
// passed over after one look at it for all of them.
void UpdateNapArchives(int year);
