// The confirmation asked before each page of a text report goes to the
// matrix printer: print it, skip it, or stop printing.
#pragma once

#include "shared/ui/form.h"

class QLabel;

// The answers (the form's result).
inline constexpr int kPrintThisPage = 1;  // "ОК"
inline constexpr int kSkipThisPage = 2;   // "Отказ"
inline constexpr int kStopPrinting = 3;   // "Изход"

class TFPageConfirm : public FormBase {
  Q_OBJECT

 public:
  // page: the number shown, counted from 1.
  TFPageConfirm(QWidget* owner, int page);

  void BOkClick() { done(kPrintThisPage); }
  void BCancelClick() { done(kSkipThisPage); }
  void BAbortClick() { done(kStopPrinting); }
  // Esc and the window's close button answer as "Отказ".
  void reject() override { BCancelClick(); }
};

// Shows the confirmation for the page; its answer.
int ConfirmPage(QWidget* owner, int page);
