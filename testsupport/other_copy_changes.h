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
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shared/settings/settings.h"
#include "testsupport/untouched_forms.h"

struct RecordLayout;

// A unit of the record files the other copy leaves as it is: a field
// (its tag) of every record of the file or of the record of the id, or the
// whole file (tag 0), and why.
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

struct RecordFilesChange {
  bool put = false;  // the other process put the files in place
  // The fields (file, tag) left in some record: no other valid value.
  std::set<std::pair<std::string, int>> unchanged;
};

// Another copy that changes every unit of every record of the record files
// (*.dat) directly in the folder, each deleted record and each unit in
// `left` as it is.  Each change starts from the files as they were at the
// first: a unit never holds again what it held then, and holds another
// value each generation where it has more than one other.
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

 private:
  std::filesystem::path folder_;
  std::span<const LeftUnit> left_;
  void TakeStart();
  std::map<std::string, std::string> start_;  // the files' bytes at the first change
};

// The layout of the record file of that name (its path's last part), or
// nothing when the name is no record file's.
const RecordLayout* RecordLayoutOfFile(const std::string& name);

// The units the other copy could not change that `left` does not name, one
// "file tag" a line; empty when every unchanged unit is named.
std::string UnnamedUnchangedUnits(const RecordFilesChange& change, std::span<const LeftUnit> left);

// Each employee's (1 to `employees`) non-taxable incomes of the year in
// SalData.dat, two of his own codes, and his set of switches (field 101),
// one switch on: so that the other copy has items of the list to take away
// and add, and bits to flip.
bool GiveSalDataListAndFlags(const std::filesystem::path& folder, int employees);

// A second record of each file the staff's records link to that the
// sample folder has one of (the employer, the economic activity, the
// insured kind), and each employer's minimum insurable income of every
// group of the list (Proffs.dat): so that the other copy has another
// target to link each employee to.
bool GiveSecondTargets(const std::filesystem::path& folder);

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
