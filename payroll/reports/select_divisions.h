// The division picker of the recapitulation: an employer and the divisions
// of his to take.  It works on two values of its owner: the employer (a
// RecordId, 0 = all) and the checked divisions (RecordIds; empty = all).
#pragma once

#include <cstdint>
#include <vector>

#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QListWidget;

class TFSelStaf : public FormBase {
 public:
  TFSelStaf(QWidget* owner, std::vector<std::uint32_t>& divisions, std::uint32_t& employer);

  void CmbFirmChange();
  void ImageCheckClick();
  void ImageUncheckClick();
  void BtnOkClick();

 private:
  void FillDivisions();

  std::vector<std::uint32_t>& divisions_;
  std::uint32_t& employer_;
  QComboBox* CmbFirm;
  QListWidget* DivisionList;
};
