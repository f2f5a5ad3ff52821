// The classifier of professions, NCProff.dat in the program folder: read
// whole when it is read (OpenProfessionCodeList), never registered as a
// table.  Each entry: field 1 the code (1 character a class, 2 a
// subclass, 3 a group, 4 a unit group, 9 a profession "dddd dddd"), field 2
// the name; staff, contract and agreement records keep an entry's RecordId.
//
// TFSelProff walks the classifier from class down to a profession; the
// codes chosen last are remembered for the rest of the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shared/ui/form.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace personnel {

// Opens the file anew (a handle left open is closed first); the file stays
// closed when it cannot be opened.  Every user opens and closes it around
// its own use; the handle closes with the last user's close, unless the
// program holds it.
bool OpenProfessionFile();
void CloseProfessionFile();
// The personnel program keeps the list open for its whole run, so that its
// documents print the profession texts; the file itself is taken only
// while it is read.
void HoldProfessionFile(bool hold);
// The first entry, then the one after the last read; false past the last
// entry or while the file is closed.
bool FirstProfession(std::span<std::uint8_t> entry);
bool NextProfession(std::span<std::uint8_t> entry);
// FindProfessionByCode (shared/templates/template_fields.h) finds an entry
// by its RecordId in the open file.

// The entries of one code level (the code's length) under the prefix (none:
// all): "code  name" with the RecordId as object; the last item whose first
// level characters equal those of the selected code is selected.  The combo
// starts with "Всички" (object 0) and, with nothing selected, selects its
// first entry (or "Всички" when there is none); the list selects its first
// item.
void FillProfessionCombo(QComboBox* combo, int level, std::string_view prefix,
                         std::string_view selected);
void FillProfessionList(QListWidget* list, int level, std::string_view prefix,
                        std::string_view selected);

// The chooser's path, remembered for the run: class, subclass, group, unit
// group and the full code (1251, at most 15 characters each).
struct ProfessionPath {
  std::string classCode = "2";
  std::string subclass = "23";
  std::string group = "232";
  std::string unitGroup = "2321";
  std::string code;
};
ProfessionPath& RememberedProfessionPath();

class TFSelProff : public FormBase {
  Q_OBJECT

 public:
  explicit TFSelProff(QWidget* owner);

  void CmbGroup1Change();
  void CmbGroup2Change();
  void CmbGroup3Change();
  void LeftListClick();
  void BtnOkClick();

  QComboBox* CmbGroup1 = nullptr;
  QComboBox* CmbGroup2 = nullptr;
  QComboBox* CmbGroup3 = nullptr;
  QListWidget* LeftList = nullptr;
  QListWidget* RightList = nullptr;
};

// Offers the classifier from the code in the edit (or the remembered path
// when it is empty); on OK the edit shows the chosen code, selected and
// focused.  True when a code was chosen.
bool ChooseProfessionCode(QWidget* card, QLineEdit* edit);

}  // namespace personnel
