// The personnel program's text tables of the benefit documents: the
// children of the employees (Children.stdf), the benefit documents
// (NssiDocuments.stdf) and their changed circumstances
// (NssiCircumstances.stdf), all in the program folder, and the folder
// NssiDocuments that receives the files for the social-security institute.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "personnel/agencies/benefit_document.h"
#include "shared/records/shown_values.h"
#include "shared/text/line_changes.h"

// One child of an employee, one line of Children.stdf keyed by the employee.
struct ChildRecord {
  std::uint32_t employee = 0;
  std::uint8_t number = 0;    // 1..16
  std::uint8_t twin = 0;      // 1 = a twin
  std::uint8_t relation = 0;  // what the employee is to the child (1 mother, 2 father ...)
  std::string firstName, secondName, lastName;  // 24 characters each
  std::uint8_t idKind = 0;                      // 0 none, 1 ЕГН, 2 ЛНЧ
  std::string personalNumber;                   // 10 characters
  std::string birthDate;                        // "dd.mm.yyyy"
  std::string birthCertificate;                 // 10 characters
  std::string birthCertificateDate;             // "dd.mm.yyyy"
  std::string motherFirstName, motherSecondName, motherLastName;
  std::uint8_t motherIdKind = 0;  // 0 ЕГН, 1 ЛНЧ
  std::string motherPersonalNumber;
  std::string fatherFirstName, fatherSecondName, fatherLastName;
  std::uint8_t fatherIdKind = 0;
  std::string fatherPersonalNumber;

  bool operator==(const ChildRecord&) const = default;
};

// Program folder + "NssiDocuments".
std::filesystem::path GetNssiDocumentsFolder();
// Program folder + the file names of the three tables.
std::filesystem::path GetChildrenPath();
std::filesystem::path GetNssiDocumentsPath();
std::filesystem::path GetNssiCircumstancesPath();

// The line of one child, ended by CR LF (numbers of 0 leave their field
// empty; texts are written as they are, a ';' or line break in them as the
// line's field rules say).
std::string FormatChildLine(const ChildRecord& child);
// The child of one line; relation 5 reads as 9 and 6 as 10.
ChildRecord ParseChildLine(std::string_view line);

// (Re)opens the children table on its file; closes it.
void OpenChildrenTable();
void CloseChildrenTable();
// The children of the employee, ordered by child number; none for 0.  Opens
// the table when it is not open.
std::vector<ChildRecord> LoadEmployeeChildren(std::uint32_t employee);
// The children of an employee as a form shows them, by their place in the
// list it read.
using ShownChildren = ShownValues<int, ChildRecord>;
// What the user changed from the children the form read (`shown`) to those
// it has now (ShownListChanges): a child of the same number and of the same
// personal number or first name as one shown is that one changed.  Every
// child now counts as the employee's.
std::vector<ShownChildren::Change> EmployeeChildChanges(std::uint32_t employee,
                                                        std::span<const ChildRecord> shown,
                                                        std::span<const ChildRecord> now);
struct ChildrenStore {
  bool written = false;  // false: the file could not be written, nothing is stored
  // The places among the changes of those refused: another program removed
  // the child changed.
  std::vector<std::size_t> refused;
};
// Stores a form's changes of the employee's children over his lines as the
// file holds them when it is written (read under the writer's lock, so that
// no other writer comes between); his other children stay as they are.  The
// child a change is to is the one equal to it as shown, else the one the
// changes take for it: another program changed that one meanwhile, and only
// the fields the form's user changed go over it.  A change of a child found
// in neither way is refused; a taking away of one is done already.  A new
// child equal to one of the file is there already.  The lines are ordered
// by child number; nothing is written when they stay as they were.  Opens
// the table when it is not open.
ChildrenStore StoreEmployeeChildChanges(std::uint32_t employee,
                                        std::span<const ShownChildren::Change> changes);

// Opens the documents table and, with it, the circumstances table; closes
// both.
void OpenNssiDocuments();
void CloseNssiDocuments();

// Every document of the table in key order; none when it is not open.
std::vector<BenefitDocument> ReadBenefitDocuments();
// The employee's documents in the order of the table (opened when it is not
// open); none for 0.
std::vector<BenefitDocument> LoadEmployeeBenefitDocuments(std::uint32_t employee);
// Stores the document under the next free number, which it then carries,
// and, when a circumstances line is given and not empty, that line under the
// same number.  A document that could not be stored keeps number 0; false
// when anything could not be stored.
[[nodiscard]] bool AddBenefitDocument(BenefitDocument& document, std::string_view circumstances);
// Stores a form's change of a document from `shown` (as the form showed it)
// to `now` over the document's line as the file holds it when it is written
// (StoreLineChange): only the fields its user changed go over it.  A
// document another program removed meanwhile is refused (kRemoved) and
// nothing is stored.  Circumstances lines given (as shown, as they are now;
// ReadChangedCircumstances and the number alone count as none): of the
// circumstances the user ticked, unticked or changed (by their code) only
// those, and of a changed one only the values he changed, go over the
// document's circumstances line as the file holds it when it is written;
// the others stay as the file holds them (none left removes the line).
[[nodiscard]] LineStore StoreBenefitDocumentChange(const BenefitDocument& shown,
                                                   const BenefitDocument& now,
                                                   const std::string* shownCircumstances = nullptr,
                                                   const std::string* circumstances = nullptr);
// Removes the document and its circumstances.
[[nodiscard]] bool DeleteBenefitDocument(std::uint32_t number);
// The circumstances line of the document, ended by CR LF; the number alone
// ("%u\r\n") when it has none or the table is not open.
std::string ReadChangedCircumstances(std::uint32_t number);

// The start of the employee's absence that covers the date: the first
// absence (skipping the kinds whose catalogue field 14 begins with "Д" or
// "д") whose period holds it.  The date is replaced by that start; false,
// and the date unchanged, when none covers it.
bool FindCoveringAbsenceStart(std::uint32_t employee, int& day, int& month, int& year);

// At the program's end: the children table, then the documents.
void CloseNssiData();
// Around archiving and restoring: the file handles of the children and the
// circumstances tables are released, and opened again from their paths.
void CloseNssiTextTables();
void ReopenNssiTextTables();
