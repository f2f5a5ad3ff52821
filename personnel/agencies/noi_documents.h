// The documents of temporary incapacity for work of the years up to 2015
// (AbsDocs.dat) and the two text files the employer hands to the
// social-security institute (НОИ): file 1 with one record per document
// ("POPO2015.txt") and file 2 with one summary record ("POPP2015.txt").
// Both are comma-separated Windows-1251 text, records ended by CR LF, the
// file by one byte 26.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "personnel/agencies/benefit_document.h"

namespace personnel {

inline constexpr std::string_view kNoiDocumentsFileName = "POPO2015.txt";
inline constexpr std::string_view kNoiSummaryFileName = "POPP2015.txt";
// At most this many documents go into one file.
inline constexpr int kNoiDocumentsPerFile = 50;

// Bits of NoiDocument::flags.
inline constexpr std::uint16_t kNoiDocumentToSend = 1;
inline constexpr std::uint16_t kNoiDocumentPaidByBank = 2;
inline constexpr std::uint16_t kNoiDocumentFlag8 = 0x100;
inline constexpr std::uint16_t kNoiDocumentFlag10 = 0x400;

// One AbsDocs.dat record unpacked.
struct NoiDocument {
  std::uint32_t recordId = 0;
  std::uint32_t employee = 0;
  std::int16_t kind = 0;
  std::uint16_t flags = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  std::string text31;  // up to 7 characters
  std::string text32;  // one character
  std::int16_t number33 = 0;
  BenefitDate date34;
  BenefitDate from, to;
  std::int16_t days = 0;
  std::string text41;  // up to 15 characters
  BenefitDate date42;
  std::uint8_t persons = 1;
  std::uint8_t choice51 = 0;
  BenefitDate date52;
  std::uint8_t choice61 = 0;
  BenefitDate date62;
  BenefitDate date71;
  std::string text72;  // up to 10 characters
  BenefitDate date73;
  std::uint32_t amount74 = 0;  // hundredths
  std::array<std::int16_t, 6> reasons{};
  std::array<std::uint8_t, 6> reasonDays{};
};

// The document of the record; nothing when it cannot be read.
std::optional<NoiDocument> ReadNoiDocumentRecord(std::uint32_t recordId);
// Stores the members that differ between the document as read (`shown`,
// with what the reading computed) and `document` over the record as the
// file holds it, each under its tag (of the flags only the bits that
// differ); false when it could not be stored.
[[nodiscard]] bool WriteNoiDocumentRecord(const NoiDocument& shown, const NoiDocument& document);

// One month piece of a document's period.
struct NoiMonthPiece {
  int month = 0;
  int year = 0;
  int firstDay = 0;
  int lastDay = 0;
  int workingDays = 0;
  friend bool operator==(const NoiMonthPiece&, const NoiMonthPiece&) = default;
};
// The period split by calendar month, and at the employee's leave date
// within a month; the working days of all pieces together never exceed the
// limit.
std::vector<NoiMonthPiece> BuildMonthPieces(std::uint32_t employee, const BenefitDate& from,
                                            const BenefitDate& to, int limit);

// The kinds 1 to 6 of documents each employee has among the first documents
// of the file.
struct NoiEmployeeKinds {
  std::uint32_t employee = 0;
  std::array<bool, 6> kinds{};
};

// What one run of the files holds: the month, the employees' kinds and the
// counters of file 1 (record count and day total of the type codes 0, 1, 2,
// 3, 6 and 7, in that order).
struct NoiFileRun {
  int month = 0;
  int year = 0;
  std::vector<NoiEmployeeKinds> kinds;
  std::array<std::int32_t, 12> counters{};
  int counted = 0;

  void MarkEmployeeKind(std::uint32_t employee, int kind);
  bool HasBaseKind(std::uint32_t employee, int kind) const;
};

// Whether the document goes into the run's files for the employer.
bool IsNoiDocumentOfRun(const NoiDocument& document, std::uint32_t employer, const NoiFileRun& run);
// The documents AbsDocs.dat holds for the run, in file order.
std::vector<NoiDocument> FindNoiDocuments(std::uint32_t employer, const NoiFileRun& run);

// The counting pass before the files: the documents of the run are counted
// and the kinds of the first ones marked for their employees.  It stops at
// the first document paid by bank whose employee lacks an IBAN or a BIC,
// and names him.
struct NoiCount {
  int documents = 0;
  std::uint32_t withoutBankAccount = 0;
};
NoiCount CountNoiDocuments(std::uint32_t employer, NoiFileRun& run);

// The record of the document for the n-th person (1 or 2), ended by CR LF;
// nothing for a kind outside 1 to 6 and 11 to 16, or paid by bank without
// an IBAN.
std::optional<std::string> FormatNoiDocumentRecord(std::uint32_t employer,
                                                   const NoiDocument& document, int n,
                                                   std::uint32_t representative,
                                                   const NoiFileRun& run);

// File 1 built in memory: its bytes, and the documents it holds (whose send
// mark is to be cleared once the files are in place).  The counters of the
// run are set.
struct NoiDocumentsFile {
  std::string bytes;
  std::vector<NoiDocument> written;
  // The same documents as they were read for the file (with what it
  // computed of them), their marks still set.
  std::vector<NoiDocument> shown;
};
NoiDocumentsFile BuildNoiDocumentsFile(std::uint32_t employer, std::uint32_t representative,
                                       NoiFileRun& run);
// The summary record of file 2 with its CR LF and byte 26.
std::string FormatNoiSummaryFile(std::uint32_t employer, std::uint32_t representative,
                                 std::uint32_t carrier, const NoiFileRun& run);

enum class NoiFilesResult { kWritten, kFile1Failed, kFile2Failed, kMarksNotCleared };
// Builds both files, puts each in place whole (file 1 is removed when it
// holds no document) and only then clears the send marks of the documents
// written.  A failure leaves every document marked.
NoiFilesResult WriteNoiFiles(const std::filesystem::path& file1, const std::filesystem::path& file2,
                             std::uint32_t employer, std::uint32_t representative,
                             std::uint32_t carrier, NoiFileRun& run);

// The covering letter of the two files.
inline constexpr std::string_view kNoiLetterTemplate = "CoveringLetter.rtf";
inline constexpr std::string_view kNoiLetterCopy = "Letter.rtf";
struct NoiLetterData {
  std::uint32_t employer = 0;
  std::uint32_t representative = 0;
  std::uint32_t carrier = 0;
  BenefitDate payDate;          // "ДАТА"
  BenefitDate declarationDate;  // "ДАТА1"
};
// The text of a field of the letter's template.
std::string NoiLetterField(std::string_view name, const NoiLetterData& data, const NoiFileRun& run);
// Fills "CoveringLetter.rtf" of Blanks into "CoveringLetter1.rtf" beside it
// and copies that to "Letter.rtf" in the folder of file 2; the letter in
// Blanks, nothing when it was not made.
std::optional<std::filesystem::path> MakeCoveringLetter(const std::filesystem::path& folder,
                                                        const NoiLetterData& data,
                                                        const NoiFileRun& run);

}  // namespace personnel
