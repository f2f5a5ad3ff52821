// Another copy's change of every unit of every record of the data folder's
// record files, for the walk of the forms confirmed untouched
// (untouched_forms.h): each field of each record goes to another valid
// value, by the merge units of its table (shared/records/merge_units.h).
//   - a field that other records of the table hold with other values takes
//     one of theirs (from the next record's on, cyclically, one after the
//     other by the generation): a value the field can have;
//   - a set of flags: each bit flipped;
//   - a composite field (a month of the base sums): each part changed (a
//     number by the generation, a count of days by its lowest bit);
//   - a list held in slots: its first item taken away and an item added
//     (a first item of the other records that this one does not hold);
//   - a text that no other record holds otherwise: a string of 0s and 1s
//     with each flipped, else its last digit another one, else its last
//     letter in the other case, else a sign the other way;
//   - a link to a record of another file (a RecordId of 4 bytes, kLinks):
//     another record's id of that file;
//   - a binary value that no other record holds otherwise: left, and told
//     (RecordFilesChange::unchanged).
// The files keep their layout, the records their scrambling keys.  All the
// files are put in place by one other process, then the file system's time
// passes the change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shared/records/codec.h"
#include "shared/settings/settings.h"
#include "testsupport/untouched_forms.h"

struct RecordLayout;

// A unit of the record files the other copy leaves as it is: a field
// (its tag) of every record of the file or of the record of the id, or the
// whole file (tag 0), and why.  A file name ending in "_" stands for the
// archives whose names start so ("Archives/P_").
struct LeftUnit {
  const char* file;
  int tag;
  const char* reason;
  std::uint32_t record = 0;  // 0: every record
};

// The units of the walks' folder the other copy leaves, in both programs'
// walks: what the program puts into a kind whatever another copy stored.
std::span<const LeftUnit> FolderLeftUnits();
// A walk's own units left and FolderLeftUnits together.
std::vector<LeftUnit> WithFolderLeftUnits(std::span<const LeftUnit> own);

// The files beside the record files that forms write, laid out with
// content where the folder lacks them (a missing or empty file): ExtraPay.cfg
// three months' rows of paid and advance bits, ExtraPayments.stdf and
// OtherEmployers.stdf two entries each of employees 1 and 2, Format.cfg the
// data format's marker.  (System.cfg is the sample's.)
bool GiveSideFiles(const std::filesystem::path& folder);

// The month's corrected copies in the folder Archives (SC_, SDC_, PC_) as
// a correction of the closed month leaves them: its archives (S_, SD_, P_)
// copied.
bool GiveCorrectedMonth(const std::filesystem::path& folder, int month, int year);

// System.cfg's block unscrambled, its key (byte 0) 0: what its fields are
// read from (FolderUnits::decoded).
std::string SystemSettingsBlock(const std::string& bytes);
// The fields of System.cfg's block, each a unit: the marker, the current
// month, its year, the year of the leave records, the close's switch and
// the rest.
const SettingsFields& SystemSettingsFields();

// The units of the side files (GiveSideFiles) and of Absences.stdf put
// into the walk's units: ExtraPay.cfg's rows bit by bit, the lists' lines
// each, System.cfg by its fields.
FolderUnits WithSideFileUnits(FolderUnits units);

struct RecordFilesChange {
  bool put = false;  // the other process put the files in place
  // The fields (file, tag) left in some record: no other valid value.
  std::set<std::pair<std::string, int>> unchanged;
};

// Another copy that changes every unit of every record of the record files
// (*.dat) and of the archives of the folder Archives that copy them
// (TableFileOf) directly in the folder, each deleted record and each unit
// in `left` as it is.  A payslip (Payroll.dat's layout) has each item
// changed in its place (its kind kept, its quantity and amount others),
// and of each of its lists, the accruals and the deductions, an item taken
// away (its first; of the deductions the first after the income tax) and
// one added (a kind of the catalogue, Payments.dat, of the list's class
// that it does not hold, another each generation where there are more);
// its counts and the items' tags follow, as the program packs a payslip
// (a list of the payslip is named in `unchanged` by its count's tag when
// no kind could be added).  Each change starts from the files as they were
// at the first: a unit never holds again what it held then, and holds
// another value each generation where it has more than one other.
class RecordFilesChanger {
 public:
  RecordFilesChanger(std::filesystem::path folder, std::span<const LeftUnit> left);
  // The change of the generation (from 1); the files' bytes are then those
  // expected.
  RecordFilesChange Change(int generation, FolderBytes& expected);
  // A list file of lines (Absences.stdf) as another copy changes it: its
  // first line at the first change taken away and the line added; the
  // file's bytes are then those expected.  False when it could not.
  bool ChangeLines(const std::string& name, const std::string& line, FolderBytes& expected);
  // The files beside the record files that forms write (GiveSideFiles),
  // every unit changed from what it held at the first change, all put by
  // one other process: of each row of ExtraPay.cfg every bit of the six
  // payments' paid and advance masks flipped; of ExtraPayments.stdf and
  // OtherEmployers.stdf the first line taken away and an entry of employee
  // 1 added, another each generation; Format.cfg's stamp another each
  // generation; of System.cfg the year of the leave records another each
  // generation.  System.cfg's current month and its year, its marker and
  // the close's switch are left: the month moves only with the month's data,
  // by whole-folder work (the close, its taking back, the restore), the
  // marker is the same in every block, and the switch is the close's own.
  // False when one of the files is missing.
  bool ChangeSideFiles(int generation, FolderBytes& expected);

 private:
  std::filesystem::path folder_;
  std::span<const LeftUnit> left_;
  void TakeStart();
  // The file of lines as the change makes it: its first line at the first
  // change taken away and the line added; none when it has no line.
  std::optional<std::string> LinesChanged(const std::string& name, const std::string& line);
  std::map<std::string, std::string> start_;  // the files' bytes at the first change
};

// The record file whose table the file of that name copies: for an archive
// of the folder Archives (a closed month's, its corrected copy, a finished
// year's declarations) the file of its table ("Payroll.dat" for
// "Archives/P_03_24.dat"), else the name itself.
std::string TableFileOf(const std::string& name);
// The layout of the record file of that name (its path's last part), or of
// the file an archive copies; nothing when the name is no record file's.
const RecordLayout* RecordLayoutOfFile(const std::string& name);

// The units in which two records of the record file of that name differ:
// those of DifferingRecordUnits by the layout of its table; of a payslip
// (Payroll.dat and the archives that copy it) each of its lists of items,
// the accruals and the deductions, item by item by its content: of the
// items of a kind that one record holds and the other not as they are, as
// many as both hold are each an item changed ("accruals item <code>"), each
// of the rest an item added or taken away ("accruals item <code> <quantity>
// <amount>", as stored), each one unit; its counts and the items' tags,
// which follow its items, are no units of their own.
std::vector<std::string> DifferingUnitsOfRecords(const std::string& name, ConstRecordSpan a,
                                                 ConstRecordSpan b);

// The units the other copy could not change that `left` does not name, one
// "file tag" a line; empty when every unchanged unit is named.
std::string UnnamedUnchangedUnits(const RecordFilesChange& change, std::span<const LeftUnit> left);

// Each employee's (1 to `employees`) non-taxable incomes of the year in
// SalData.dat and in its month archives (SD_, SDC_), two of his own codes,
// and his set of switches (field 101), one switch on: so that the other
// copy has items of the list to take away and add, and bits to flip.
bool GiveSalDataListAndFlags(const std::filesystem::path& folder, int employees);

// A second record of each file the staff's records link to that the
// sample folder has one of (the employer, the economic activity, the
// insured kind), a second carrier of the declarations to choose, and each
// employer's minimum insurable income of every group of the list
// (Proffs.dat): so that the other copy has another target to link each
// employee to, and the user another carrier.
bool GiveSecondTargets(const std::filesystem::path& folder);

// Two records in each record file the sample folder leaves empty (the
// absence documents, the old absence records, the two correction files,
// the divisions, the specialities and the users), as the programs store
// them, each field of one holding another value than the other's and each
// link a record the folder holds: so that the other copy has every unit of
// them to change, and the forms that show them have records to show.  The
// old absence records are the first two employees', who have no absence
// lines: the program's start moves them into Absences.stdf.  After
// GiveSecondTargets (the divisions are the two employers').
bool GiveRecordsToEmptyFiles(const std::filesystem::path& folder);

// The payer settings of the first bank (Banks.dat) and of the second bank
// of its dialog, each field of the two with another value: so that the
// bank's dialog passes its checks as the folder's records fill it, and the
// other copy has another valid value to put into each field.
bool GiveBankSettings(const std::filesystem::path& folder);

// The settings' units changed as another copy would, for the generation
// (from 1), from what they held before its first change (`first`): each
// number another (never the first's), each switch the other way round from
// the first's, each text another.
void ChangeLayoutFont(LayoutFont& font, const LayoutFont& first, int generation);
void ChangePrintLayout(PrintLayout& layout, const PrintLayout& first, int generation);
void ChangePayslipLayout(PayslipLayout& layout, const PayslipLayout& first, int generation);
// A text of the generation that the first never is: `base` and the
// generation.
template <std::size_t N>
void ChangeFixedText(FixedText<N>& text, const FixedText<N>& first, const char* base,
                     int generation) {
  std::string changed = base + std::to_string(generation);
  if (changed == first.str()) changed += "x";
  text.assign(changed);
}

// A line of Absences.stdf another copy adds: a day of paid leave (kind
// 12000) of employee 1 on a working day of June 2025, another day each
// generation (from 1).
std::string AnotherAbsenceLine(int generation);
