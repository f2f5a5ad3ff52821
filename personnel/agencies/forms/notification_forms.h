// The forms of the art. 62 notifications in the personnel program: the file
// of one employer's marked contracts and agreements (TFNOIFile, "УТД -
// файл..."), and its covering letter (TFCarrierSelect, "Придружително
// писмо..."), which names the employer, the carrier and how many
// notifications of each kind the file holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "shared/templates/template_fields.h"
#include "shared/ui/form.h"

class QComboBox;
class QLineEdit;

namespace personnel {

// The file the notification form offers first: "UTD62_2021.txt" in the
// user's home folder.
std::filesystem::path DefaultNotificationFile();

class TFNOIFile : public FormBase {
 public:
  explicit TFNOIFile(QWidget* owner);

  void BtnFileClick();
  // Writes the file of the chosen employer and tells the count; on a
  // failure the form stays open.
  void BtnOkClick();

 private:
  QComboBox* CmbEmployer;
  QLineEdit* EditFile;
};

// The covering letter's file in `Docs`, and the record of the document
// templates (SmallDoc.dat) that names its template.
inline constexpr std::string_view kCoveringLetterName = "Letter_621.rtf";
inline constexpr std::uint32_t kCoveringLetterTemplate = 5;

// Fills the template of that file name in `Blanks` into "Letter_621.rtf":
// "REC_CNT1", "REC_CNT2" and "REC_CNT3" the employer's pending
// notifications that are regular data, corrections and deletions; a table
// field the chosen employer's or carrier's column (any other table's is
// empty); any other field stays as typed.
[[nodiscard]] TemplateResult FillCoveringLetter(std::string_view templateName,
                                                const LetterRecords& records);

class TFCarrierSelect : public FormBase {
 public:
  explicit TFCarrierSelect(QWidget* owner);

  // Fills the two lists when the form first shows.
  void FormShow();
  // Makes the letter of the chosen employer and carrier and opens it in the
  // word processor; a letter that could not be made is said and not opened.
  void BBSaveClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* CBEmployer;
  QComboBox* CBCarrier;
  bool shown_ = false;
};

// Puts the forms of the agency files behind the main window's commands.
void InstallAgencyForms();

}  // namespace personnel
