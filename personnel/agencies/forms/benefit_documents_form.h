// The benefit documents of the employees (TFDocuments2016, " Въвеждане на
// документи"): one employee's documents listed, added, edited and deleted,
// and the sick leave of a saved document entered into his absences, as a new
// absence or as the continuation of an earlier one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "personnel/agencies/benefit_document.h"
#include "shared/calendar/absences.h"
#include "shared/records/shown_values.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class StringGrid;

namespace personnel {

// What entering a sick leave came to.
enum class AbsenceEntry {
  kNone,        // no kind or no employee: nothing asked
  kSaved,       // the absences were stored
  kNotFound,    // a continuation before 2024 without an earlier absence of the kind
  kDeclined,    // no absence to continue, and the user did not want a new one
  kOverlaps,    // another program stored meanwhile an absence the new one overlaps
  kSaveFailed,  // the absences could not be written
};

// A new document of the employee as the list offers it: appendix 9, to be
// presented, waiting for the file, insured for the risk, one contract,
// certificate number 1.
BenefitDocument NewBenefitDocument(std::uint32_t employee);

// Appends the new absence to the employee's absences: with the continuation
// mark and no question when it follows a sick leave ended at most 2 working
// days before; else the user is asked.  False when the user answered that it
// is not to be added.
bool CheckSickLeaveContinuation(QWidget* owner, AbsenceItem item,
                                std::vector<AbsenceItem>& absences);
// Enters one sick leave into the employee's absences; a continuation before
// 2024 extends the last earlier absence of the kind instead.  Decided (and
// asked) on the absences as read, stored over them as the file holds them
// at the write: what another program stored meanwhile stays; when it
// changed the absence the decision went by (the one continued or extended),
// the decision is made again; a new absence that would overlap one it
// stored is not entered.
AbsenceEntry AddOrExtendAbsence(QWidget* owner, std::uint32_t employee, std::uint32_t kind,
                                const BenefitDate& from, const BenefitDate& to, bool continuation);

class TFDocuments2016 : public FormBase {
 public:
  TFDocuments2016(QWidget* owner, std::uint32_t employee);

  void CmbOrderByChange();
  void CmbStaffChange();
  void BtnNewClick();
  void BtnEditClick();
  void BtnDeleteClick();

  std::uint32_t CurrentEmployee() const { return employee_; }
  const std::vector<BenefitDocument>& Documents() const { return documents_; }

 private:
  void FillGrid();
  // Enters the sick leave of a saved document and says what did not happen.
  void EnterAbsence(const BenefitDocument& document, std::uint32_t kind, bool continuation);

  QComboBox* CmbOrderBy;
  QComboBox* CmbStaff;
  QLabel* LblName;
  StringGrid* Grid;

  std::uint32_t employee_ = 0;
  // The documents in the list's order; each as the list shows it, and the
  // circumstances of one as its editor showed them, by document number.
  std::vector<BenefitDocument> documents_;
  ShownValues<std::uint32_t, BenefitDocument> shown_;
  ShownValues<std::uint32_t, std::string> shownCircumstances_;
};

// Pauses the absence worker and opens the document tables while the list
// is shown for the employee (0: none); both are given back however it ends.
void ShowDocuments2016(QWidget* owner, std::uint32_t employee);

}  // namespace personnel
