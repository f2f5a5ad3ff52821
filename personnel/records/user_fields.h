// The fields that users add to the employee records: column descriptors of
// Staff.dat with tags from 20000 on, whose values are ordinary fields of the
// employee records.  TFFields edits the list of them and saves it to the
// table's header; TFUserField edits one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/records/shown_values.h"
#include "shared/records/table_container.h"
#include "shared/ui/form.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace personnel {

// The value types a user field may have, in the order the dialog offers them.
struct UserFieldDataType {
  std::uint8_t valueType;
  std::string_view caption;  // 1251
};
const std::vector<UserFieldDataType>& UserFieldDataTypes();

// The longest name and code name of a user field.
inline constexpr int kUserFieldNameLength = 32;
inline constexpr int kUserFieldCodeLength = 16;
// Where the name and the code name lie in the descriptor.
inline constexpr std::size_t kUserFieldNameAt = 29;
inline constexpr std::size_t kUserFieldCodeAt = 12;

// The user-field descriptors of the staff table, in the header's order.
std::vector<ColumnDescriptor> StaffUserFields();

class TFUserField : public FormBase {
  Q_OBJECT

 public:
  // Edits the caller's descriptor in place; it changes only on OK.
  TFUserField(QWidget* owner, ColumnDescriptor& field);

  void BtnOkClick();

  QLineEdit* EditName = nullptr;
  QLineEdit* EditCode = nullptr;
  QComboBox* CmbDataType = nullptr;

 private:
  ColumnDescriptor& field_;
};

class TFFields : public FormBase {
  Q_OBJECT

 public:
  explicit TFFields(QWidget* owner);

  void FillFieldList();
  void BtnNewClick();
  void BtnEditClick();
  void BtnDeleteClick();
  // Saves the list to Staff.dat: ends with OK when the file changed, else
  // with Cancel.
  void BtnSaveClick();

  // The working list: new fields stand in it with tag 0 until saved.
  const std::vector<ColumnDescriptor>& Fields() const { return fields_; }

  QListWidget* LBFields = nullptr;

 private:
  std::vector<ColumnDescriptor> fields_;
  // Each stored field as the list showed it: the save writes only the
  // fields the user added, changed or deleted, so a field another copy of
  // the program added, renamed or deleted meanwhile stays as it has it.
  ShownValues<std::int16_t, std::array<std::uint8_t, kColumnDescriptorSize>> shown_;
};

// "Потребителски полета...": true when the list in Staff.dat changed.
bool ShowUserFields(QWidget* owner);

}  // namespace personnel
