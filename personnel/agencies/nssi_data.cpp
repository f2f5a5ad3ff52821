/*
 * Keeps the children of employees, the benefit documents and their circumstances as
 * semicolon-separated lines in three text tables, and turns those lines into records and back. The
 * tables are shared by the functions through three file-wide pointers, where null means not
 * opened. A form reads records, compares what it showed with what it holds now, and hands over the
 * differences; these are merged into the lines as the file holds them inside an UpdateKey
 * callback, so changes made by others in the meantime survive. The children table opens itself on
 * first use, while adding, changing or deleting a document needs OpenNssiDocuments first. The
 * absence lookup stands apart and uses none of these tables.
 */
#include "personnel/agencies/nssi_data.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/payments_fields.h"
#include "shared/records/shown_values.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/text/line_text.h"
#include "shared/text/text_lines.h"
#include "shared/text/text_table.h"
#include "shared/values/dates.h"

namespace {

// Null until opened. The functions for one employee's children open g_children on demand; the
// other two are created and dropped together, so a missing g_documents normally means a missing
// g_circumstances too.
std::unique_ptr<TextDataTable> g_children;
std::unique_ptr<TextDataTable> g_documents;
std::unique_ptr<TextDataTable> g_circumstances;

constexpr std::size_t kNameWidth = 24;
constexpr std::size_t kShortWidth = 10;

// The fields of a child line in order; numbers and texts alternate as the
// record's fields do.
template <class Visit>
void ChildFields(ChildRecord& c, Visit&& visit) {
  // The order of these calls is the file format: writing, reading and merging all go through this
  // one list, so a field added or moved here changes all three together. The employee is left out
  // because it is the line's key and is handled by the callers.
  visit.Number(c.number);
  visit.Number(c.twin);
  visit.Number(c.relation);
  visit.Text(c.firstName, kNameWidth);
  visit.Text(c.secondName, kNameWidth);
  visit.Text(c.lastName, kNameWidth);
  visit.Number(c.idKind);
  visit.Text(c.personalNumber, kShortWidth);
  visit.Text(c.birthDate, kShortWidth);
  visit.Text(c.birthCertificate, kShortWidth);
  visit.Text(c.birthCertificateDate, kShortWidth);
  visit.Text(c.motherFirstName, kNameWidth);
  visit.Text(c.motherSecondName, kNameWidth);
  visit.Text(c.motherLastName, kNameWidth);
  visit.Number(c.motherIdKind);
  visit.Text(c.motherPersonalNumber, kShortWidth);
  visit.Text(c.fatherFirstName, kNameWidth);
  visit.Text(c.fatherSecondName, kNameWidth);
  visit.Text(c.fatherLastName, kNameWidth);
  visit.Number(c.fatherIdKind);
  visit.Text(c.fatherPersonalNumber, kShortWidth);
}

// Every field after the key gets its ';', also after an empty key.
struct LineWriter {
  // Refers to the caller's string, which must outlive the writer. A number of 0 leaves its field
  // empty, so 1, 0, 2 after the key 12 gives "12;1;;2".
  std::string& line;
  void Number(std::uint8_t value) {
    line += ';';
    if (value != 0) line += std::to_string(value);
  }
  void Text(const std::string& text, std::size_t width) {
    line += ';';
    // The text is cut to its width before the conversions, so the width counts bytes of the
    // original text and not of the converted one.
    line += TabFieldText(LineFieldText(std::string_view(text).substr(0, width)));
  }
};

struct LineReader {
  std::string_view line;
  std::size_t field = 1;  // field 0 is the employee
  // Each call consumes one field, found or not, so the calls must come in the order of
  // ChildFields. A line that ends early yields empty fields for the rest.
  std::string_view Next() {
    std::size_t start = 0, end = 0;
    if (!FindLineField(line, field++, start, end)) return {};
    return line.substr(start, end - start);
  }
  void Number(std::uint8_t& value) { value = std::uint8_t(ParseNumberAt(Next())); }
  void Text(std::string& text, std::size_t width) { text = CopyTrimmedText(Next(), width); }
};

std::filesystem::path ProgramFile(std::string_view name) {
  return FindDataFile(GetProgramFolder(), name);
}

void Reopen(const std::unique_ptr<TextDataTable>& table) {
  if (table) table->Open();
}

// The fields of a child after the key, for merging.
struct ChildFieldPlaces {
  // The pointers lead into the child given to PlacesOf, so they hold only while that record lives
  // and stays where it is. The same index means the same field for every child, because
  // ChildFields visits them in a fixed order.
  std::vector<std::uint8_t*> numbers;
  std::vector<std::string*> texts;
  void Number(std::uint8_t& value) { numbers.push_back(&value); }
  void Text(std::string& text, std::size_t) { texts.push_back(&text); }
};
ChildFieldPlaces PlacesOf(ChildRecord& child) {
  ChildFieldPlaces places;
  ChildFields(child, places);
  return places;
}

// The same child: of the same number, and of the same personal number or
// first name (the other may have been corrected).
bool SameChild(const ChildRecord& a, const ChildRecord& b) {
  // Two empty personal numbers are equal as well, so for children without one the child number
  // alone decides.
  return a.number == b.number &&
         (a.personalNumber == b.personalNumber || a.firstName == b.firstName);
}

// The fields the form's user changed of the child from `shown` (none: a
// new child) to `now`, over the child as stored.
ChildRecord MergeChild(const ChildRecord* shown, const ChildRecord& now, ChildRecord stored) {
  // Nothing was shown for a new child, so there is nothing to compare and it is taken whole.
  if (!shown) return now;
  // Copies, because ChildFields takes a record it may write to. The employee is not among the
  // visited fields, so the result keeps that of `stored`.
  ChildRecord was = *shown, is = now;
  const ChildFieldPlaces from = PlacesOf(was), to = PlacesOf(is), into = PlacesOf(stored);
  // For each field, the shown and the present value decide whether the stored one is replaced. If
  // the user corrected the first name while another program changed the birth date, the result has
  // both changes.
  for (std::size_t k = 0; k < into.numbers.size(); ++k)
    TakeChanged(*into.numbers[k], *from.numbers[k], *to.numbers[k]);
  for (std::size_t k = 0; k < into.texts.size(); ++k)
    TakeChanged(*into.texts[k], *from.texts[k], *to.texts[k]);
  return stored;
}

// Every child of the lines, in their order.
std::vector<ChildRecord> ParseChildLines(std::string_view text) {
  std::vector<ChildRecord> children;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = FindLineEnd(text, at);
    // Blank lines are skipped, and a last line without a line break still counts.
    if (end > at) children.push_back(ParseChildLine(text.substr(at, end - at)));
    at = SkipLineBreak(text, end);
  }
  return children;
}

// One ticked circumstance of a document's circumstances line: its code and
// its four values, trimmed.
struct CircumstanceEntry {
  std::string code;
  std::array<std::string, 4> values;
  friend bool operator==(const CircumstanceEntry&, const CircumstanceEntry&) = default;
};

// The entries of a circumstances line (the number, then a code and four
// values each), up to a code of 0 or an empty code field.
std::vector<CircumstanceEntry> CircumstanceEntries(std::string_view line) {
  std::vector<CircumstanceEntry> entries;
  const auto field = [&line](std::size_t n) {
    std::size_t start = 0, end = 0;
    if (!FindLineField(line, n, start, end)) return std::string();
    return CopyTrimmedText(line.substr(start, end - start), kMaxTextLineContent);
  };
  // Field 0 is the document number. The first code is in field 1 with its values in 2 to 5, the
  // next code in field 6, and so on. Past the end of the line a field reads as empty, which ends
  // the loop.
  for (std::size_t n = 1;; n += 5) {
    CircumstanceEntry entry{field(n), {}};
    if (entry.code.empty() || entry.code == "0") break;
    for (std::size_t k = 0; k < entry.values.size(); ++k) entry.values[k] = field(n + 1 + k);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The circumstances the user changed from `shown` to `now` over those of
// `stored`: a circumstance he ticked is put with his values, one he
// unticked goes, of one he changed only the values he changed go over the
// stored ones; the rest stay as stored.  Empty when none is left.
std::string MergeCircumstances(std::uint32_t number, std::string_view shown, std::string_view now,
                               std::string_view stored) {
  const std::vector<CircumstanceEntry> was = CircumstanceEntries(shown);
  const std::vector<CircumstanceEntry> is = CircumstanceEntries(now);
  std::vector<CircumstanceEntry> put = CircumstanceEntries(stored);
  const auto find = [](auto& list, const std::string& code) {
    return std::find_if(list.begin(), list.end(),
                        [&code](const CircumstanceEntry& e) { return e.code == code; });
  };
  // Only codes that were shown and are gone now are removed. A code that another program added was
  // never in `was`, so it stays.
  for (const CircumstanceEntry& w : was)
    if (find(is, w.code) == is.end())
      std::erase_if(put, [&w](const CircumstanceEntry& e) { return e.code == w.code; });
  for (const CircumstanceEntry& i : is) {
    const auto w = find(was, i.code);
    // Looked up afresh on each round, since push_back may move the entries and make older
    // iterators invalid.
    const auto p = find(put, i.code);
    // Shown and left as it was: the stored entry is not touched, and if another program removed
    // it, it is not brought back.
    if (w != was.end() && *w == i) continue;
    if (p == put.end()) {
      // Ticked by the user, or changed by him after another program removed it: either way it goes
      // in with all its values.
      put.push_back(i);
    } else if (w == was.end()) {
      *p = i;
    } else {
      // Shown "3;a;b;c;d", now "3;a;x;c;d" and stored "3;a;b;c;e" give "3;a;x;c;e": the user's
      // second value and the other program's fourth.
      for (std::size_t k = 0; k < i.values.size(); ++k)
        TakeChanged(p->values[k], w->values[k], i.values[k]);
    }
  }
  if (put.empty()) return {};
  std::string line = std::to_string(number);
  for (const CircumstanceEntry& e : put) {
    line += ";" + e.code;
    for (const std::string& value : e.values) line += ";" + value;
  }
  return line + "\r\n";
}

void SortChildren(std::vector<ChildRecord>& children) {
  // The sort is stable, so children with the same employee and number keep the order they had.
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    return a.employee != b.employee ? a.employee < b.employee : a.number < b.number;
  });
}

}  // namespace

std::filesystem::path GetNssiDocumentsFolder() {
  return GetProgramFolder() / "NssiDocuments";
}
std::filesystem::path GetChildrenPath() {
  return ProgramFile("Children.stdf");
}
std::filesystem::path GetNssiDocumentsPath() {
  return ProgramFile("NssiDocuments.stdf");
}
std::filesystem::path GetNssiCircumstancesPath() {
  return ProgramFile("NssiCircumstances.stdf");
}

std::string FormatChildLine(const ChildRecord& child) {
  // An employee of 0 leaves the key empty, but the line still begins its fields with ';', so the
  // positions stay the same for the reader.
  std::string line = child.employee != 0 ? std::to_string(child.employee) : std::string();
  ChildRecord copy = child;
  ChildFields(copy, LineWriter{line});
  TerminateLine(line);
  return line;
}

ChildRecord ParseChildLine(std::string_view line) {
  ChildRecord child;
  child.employee = ParseLineKey(line);
  ChildFields(child, LineReader{line});
  // Replaced on reading only; FormatChildLine writes the number it is given, so a line gets 9 or
  // 10 in the file once it is rewritten for another reason.
  if (child.relation == 5) child.relation = 9;
  if (child.relation == 6) child.relation = 10;
  return child;
}

void OpenChildrenTable() {
  g_children = std::make_unique<TextDataTable>();
  g_children->Scan(GetChildrenPath());
}

void CloseChildrenTable() {
  g_children.reset();
}

std::vector<ChildRecord> LoadEmployeeChildren(std::uint32_t employee) {
  if (!g_children) OpenChildrenTable();
  if (employee == 0) return {};
  MemoryBlock block(256, 128);
  g_children->ReadKey(employee, block);
  // The view points into the block, but the parsed children own their strings and can outlive it.
  std::vector<ChildRecord> children = ParseChildLines(
      std::string_view(reinterpret_cast<const char*>(block.Data()), std::size_t(block.Size())));
  SortChildren(children);
  return children;
}

std::vector<ShownChildren::Change> EmployeeChildChanges(std::uint32_t employee,
                                                        std::span<const ChildRecord> shown,
                                                        std::span<const ChildRecord> now) {
  std::vector<ChildRecord> was(shown.begin(), shown.end());
  std::vector<ChildRecord> is(now.begin(), now.end());
  // The employee takes part in comparing two records, so it is set alike on both sides; otherwise
  // a form that leaves it at 0 would make every child look changed.
  for (auto* list : {&was, &is})
    for (ChildRecord& child : *list) child.employee = employee;
  return ShownListChanges(std::span<const ChildRecord>(was), std::span<const ChildRecord>(is),
                          SameChild);
}

ChildrenStore StoreEmployeeChildChanges(std::uint32_t employee,
                                        std::span<const ShownChildren::Change> changes) {
  ChildrenStore store;
  if (!g_children) OpenChildrenTable();
  if (employee == 0) return store;
  // Nothing to change counts as written, without touching the file.
  if (changes.empty()) {
    store.written = true;
    return store;
  }
  store.written = g_children->UpdateKey(employee, [&](std::string_view lines) {
    // `before` stays as parsed, to tell afterwards whether the changes made any difference. Both
    // lists come from the same parsing, so a relation replaced on reading is no difference by
    // itself.
    const std::vector<ChildRecord> before = ParseChildLines(lines);
    std::vector<ChildRecord> children = before;
    for (ChildRecord& child : children) child.employee = employee;
    store.refused = ApplyShownChanges(children, changes, SameChild, MergeChild).places;
    std::optional<std::string> text;
    // An empty optional tells UpdateKey to leave the file alone. The comparison comes before
    // sorting, so lines that are merely out of order do not cause a write.
    if (children == before) return text;
    SortChildren(children);
    // From here on the text is present even if no child is left; an empty text stands for no
    // lines, unlike the empty optional above.
    text.emplace();
    for (const ChildRecord& child : children) *text += FormatChildLine(child);
    return text;
  });
  // With nothing stored, the places refused inside the callback would mislead the caller, so a
  // failed write reports none.
  if (!store.written) store.refused.clear();
  return store;
}

void OpenNssiDocuments() {
  CloseNssiDocuments();
  g_documents = std::make_unique<TextDataTable>();
  g_documents->Scan(GetNssiDocumentsPath());
  g_circumstances = std::make_unique<TextDataTable>();
  g_circumstances->Scan(GetNssiCircumstancesPath());
}

void CloseNssiDocuments() {
  g_documents.reset();
  g_circumstances.reset();
}

std::vector<BenefitDocument> ReadBenefitDocuments() {
  std::vector<BenefitDocument> documents;
  if (!g_documents) return documents;
  std::string line;
  // Reads by line index until ReadLine returns 0. The table is closed afterwards, but the object
  // remains, so g_documents still counts as opened.
  for (std::int64_t n = 0; g_documents->ReadLine(n, line) != 0; ++n)
    documents.push_back(ParseBenefitDocumentLine(line));
  g_documents->Close();
  return documents;
}

std::vector<BenefitDocument> LoadEmployeeBenefitDocuments(std::uint32_t employee) {
  std::vector<BenefitDocument> documents;
  if (employee == 0) return documents;
  if (!g_documents) OpenNssiDocuments();
  // Goes through the whole table, since documents are keyed by their own number and not by the
  // employee.
  for (BenefitDocument& document : ReadBenefitDocuments())
    if (document.employee == employee) documents.push_back(std::move(document));
  return documents;
}

bool AddBenefitDocument(BenefitDocument& document, std::string_view circumstances) {
  document.number = 0;
  // The number is the one the line was stored under, not the greatest
  // after it: another copy may append its own meanwhile.
  std::uint32_t number = 0;
  if (!g_documents ||
      g_documents->AppendNewRecord(FormatBenefitDocumentLine(document), &number) == 0)
    return false;
  // Set before the circumstances are written: when false is returned, a number other than 0 tells
  // that the document itself was stored and only its circumstances were not.
  document.number = number;
  if (circumstances.empty()) return true;
  return g_circumstances && g_circumstances->WriteKey(document.number, circumstances);
}

LineStore StoreBenefitDocumentChange(const BenefitDocument& shown, const BenefitDocument& now,
                                     const std::string* shownCircumstances,
                                     const std::string* circumstances) {
  if (!g_documents || now.number == 0 || shown.number != now.number) return LineStore::kFailed;
  const LineStore document =
      StoreLineChange(*g_documents, now.number, FormatBenefitDocumentLine(shown), true,
                      FormatBenefitDocumentLine(now));
  // The circumstances are touched only once the document's line is stored, so a document that was
  // removed meanwhile does not get a circumstances line back.
  if (document != LineStore::kStored || !circumstances) return document;
  // This is what ReadChangedCircumstances returns for a document without circumstances, such as
  // "7\r\n" for number 7. It is turned into an empty text, so that it equals a missing or empty
  // line.
  const std::string none = std::to_string(now.number) + "\r\n";
  const auto text = [&](const std::string* line) {
    return !line || *line == none ? std::string() : *line;
  };
  // Circumstances that did not change succeed here, even when their table is not open.
  if (text(shownCircumstances) == text(circumstances)) return LineStore::kStored;
  // Only the circumstances the user changed go over the line as the file
  // holds it: another program's change of the others stays.
  const bool written =
      g_circumstances &&
      g_circumstances->UpdateKey(now.number, [&](std::string_view lines) {
        // Taken without its line break, which is added again for the comparison below because
        // MergeCircumstances ends its line with CR LF.
        const std::string stored(lines.substr(0, FindLineEnd(lines, 0)));
        const std::string merged = MergeCircumstances(now.number, text(shownCircumstances),
                                                      text(circumstances), stored);
        std::optional<std::string> put;
        // Set only when the merge differs from the stored line. An empty merge over a stored line
        // is set too, and removes it.
        if (merged != (stored.empty() ? std::string() : stored + "\r\n")) put = merged;
        return put;
      });
  return written ? LineStore::kStored : LineStore::kFailed;
}

bool DeleteBenefitDocument(std::uint32_t number) {
  if (!g_documents || number == 0) return false;
  // Each result is kept before they are joined, so the circumstances are deleted even when
  // deleting the document fails. A circumstances table that is not open counts as success.
  const bool document = g_documents->DeleteKey(number);
  const bool circumstances = !g_circumstances || g_circumstances->DeleteKey(number);
  return document && circumstances;
}

std::string ReadChangedCircumstances(std::uint32_t number) {
  std::string line;
  if (number != 0 && g_circumstances && g_circumstances->ReadRecordById(number, line) != 0)
    return line;
  return std::to_string(number) + "\r\n";
}

bool FindCoveringAbsenceStart(std::uint32_t employee, int& day, int& month, int& year) {
  StructuredArray items(nullptr, nullptr, sizeof(AbsenceItem));
  // The lock is needed only for loading; the loop below works on the local array.
  LockStaffIndex();
  const int count = LoadAbsences(employee, items);
  UnlockStaffIndex();
  for (int n = 0; n < count; ++n) {
    AbsenceItem item;
    std::memcpy(&item, items.Item(n), sizeof item);
    const std::string kind = TableGetFieldText(kTablePaymentKinds, std::uint32_t(item.Kind()),
                                               kKindFieldCountsForService);
    // Only the first byte is compared, with the letter converted to the program's code page. A
    // kind with an empty field is not skipped.
    if (!kind.empty() && (kind[0] == "Д"_cp.view()[0] || kind[0] == "д"_cp.view()[0])) continue;
    const CalendarDate first = item.First(), last = item.Last();
    // Both ends belong to the period, so an absence from the 3rd to the 10th covers the 3rd and
    // the 10th alike. The first match in loaded order wins, even if a later absence covers the
    // date too.
    if (CompareDates(first.day, first.month, first.year, day, month, year) <= 0 &&
        CompareDates(day, month, year, last.day, last.month, last.year) <= 0) {
      day = first.day;
      month = first.month;
      year = first.year;
      return true;
    }
  }
  return false;
}

void CloseNssiData() {
  CloseChildrenTable();
  CloseNssiDocuments();
}

void CloseNssiTextTables() {
  // The table objects are kept, unlike in CloseNssiData, so that ReopenNssiTextTables can open
  // them again. A table that was never opened stays null through both calls.
  if (g_children) g_children->Close();
  if (g_circumstances) g_circumstances->Close();
}

void ReopenNssiTextTables() {
  Reopen(g_children);
  Reopen(g_circumstances);
}
