// "Пренареждане на служителите...": TFUserSort puts the employees in an
// order of the user's own, the staff order that the grids and lists of
// employees follow.  An employee is moved to a typed position with
// "Премести" or dragged; "ОК" makes the list the new staff order.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <cstdint>
#include <vector>
#include <string>

#include "shared/ui/form.h"

namespace personnel {

// "<position>  " and the names of the employee, each name followed by a
// blank unless it is the family name or empty.
std::string StaffOrderLine(int position, std::uint32_t staffId);

class TFUserSort : public FormBase {
  Q_OBJECT

 public:
  explicit TFUserSort(QWidget* owner);

  void LBStaffClick();
  void BtnMoveClick();
  void BSaveClick();

 private:
  void FillStaffOrderList();
  void RenumberLines();

  QListWidget* LBStaff = nullptr;
  QLineEdit* ENumber = nullptr;
  // The order the list showed: an order left as shown is not stored.
  std::vector<std::uint32_t> shown_;
};

}  // namespace personnel
