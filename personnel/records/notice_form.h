// TFNotice: the dialog "Уведомление" of the main window's "Уведомление...":
// the employees whose labour contract or additional agreement waits for its
// notice under art. 62 of the Labour Code; "Попълване" fills the printed
// notice of the chosen one into Docs\Notice_621.rtf and opens it.  Neither
// the notification file nor the pending marks are touched here.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/ui/form.h"

class QListWidget;

namespace personnel {

// The document every notice is filled into, over the previous one.
inline constexpr std::string_view kNoticeDocument = "Notice_621.rtf";

// The notice of the employee's labour contract (conclusion or termination)
// and that of his additional agreement: the template of Blanks filled into
// the document of Docs.  True when the document was saved; false, nothing
// written, when the employee is 0, a name is empty or the template cannot be
// read.
bool FillContractNotice(std::uint32_t employee, std::string_view templateName,
                        std::string_view documentName);
bool FillAgreementNotice(std::uint32_t employee, std::string_view templateName,
                         std::string_view documentName);

// Fills the template with the agreement's or the contract's filler and opens
// the document in the word processor; a document not made is said and
// nothing is opened.
void FillNoticeAndOpen(QWidget* dialog, std::string_view templateName,
                       std::string_view documentName, bool agreement, std::uint32_t employee);

class TFNotice : public FormBase {
  Q_OBJECT

 public:
  // Holds the profession code list open while it lives.
  explicit TFNotice(QWidget* owner);
  ~TFNotice() override;

  void BtnPrintClick();

 private:
  void FillStaffList();

  QListWidget* LBStaff;
  bool professions_ = false;
};

// Runs the dialog modally.
void ShowNotice(QWidget* owner);

}  // namespace personnel
