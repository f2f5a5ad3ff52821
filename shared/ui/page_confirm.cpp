#include "shared/ui/page_confirm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/numtext.h"

TFPageConfirm::TFPageConfirm(QWidget* owner, int page)
    : FormBase(owner, "FPageConfirm", " Печат"_cp) {
  auto* labels = new QHBoxLayout;
  labels->addWidget(MakeControl<QLabel>(this, "Label1", "Отпечатване на"_cp));
  labels->addWidget(MakeControl<QLabel>(this, "LPage", StrPrintf("%d", page)));
  labels->addWidget(MakeControl<QLabel>(this, "Label2", "страница"_cp));
  labels->addStretch();

  auto* BOk = MakeControl<QPushButton>(this, "BOk", "ОК"_cp);
  auto* BCancel = MakeControl<QPushButton>(this, "BCancel", "Отказ"_cp);
  auto* BAbort = MakeControl<QPushButton>(this, "BAbort", "Изход"_cp);
  BOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BOk);
  buttons->addWidget(BCancel);
  buttons->addWidget(BAbort);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(labels);
  layout->addLayout(buttons);

  connect(BOk, &QPushButton::clicked, this, &TFPageConfirm::BOkClick);
  connect(BCancel, &QPushButton::clicked, this, &TFPageConfirm::BCancelClick);
  connect(BAbort, &QPushButton::clicked, this, &TFPageConfirm::BAbortClick);
}

int ConfirmPage(QWidget* owner, int page) {
  TFPageConfirm form(owner, page);
  return form.ShowModal();
}
