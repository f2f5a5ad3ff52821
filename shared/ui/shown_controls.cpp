#include "shared/ui/shown_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "shared/ui/form.h"
#include "shared/records/codec.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"

namespace {

bool g_noting = false;

// Answers everything without showing it.
class SilentPresenter final : public Presenter {
 public:
  int ShowMessageBox(const MessageBoxRequest& request) override {
    return MessageBoxDefaultButton(request.type);
  }
  std::optional<std::string> ShowOpenDialog(QWidget*, const FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<std::string> ShowSaveDialog(QWidget*, const FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<std::string> ShowFolderDialog(QWidget*, const FolderDialogRequest&) override {
    return std::nullopt;
  }
  bool ShowPrintDialog(QWidget*, PrintDialogRequest&, QPrinter*) override { return false; }
  bool ShowFontDialog(QWidget*, FontChoice&) override { return false; }
  int RunModal(QDialog&) override { return QDialog::Rejected; }
};

}  // namespace

void RunOnShownControls(QWidget* form, const std::function<void()>& step) {
  struct Edit {
    QLineEdit* edit;
    QString text;
  };
  struct Combo {
    QComboBox* combo;
    int index;
    QString text;
  };
  struct Button {
    QAbstractButton* button;
    bool checked;
  };
  struct Tabs {
    QTabWidget* tabs;
    int index;
  };
  std::vector<Edit> edits;
  std::vector<Combo> combos;
  std::vector<Button> buttons;
  std::vector<Tabs> tabs;
  for (QComboBox* c : form->findChildren<QComboBox*>())
    combos.push_back({c, c->currentIndex(), c->currentText()});
  for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
    // An editable combo box's own edit goes with its box.
    if (!qobject_cast<QComboBox*>(e->parentWidget())) edits.push_back({e, e->text()});
  }
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
    if (b->isCheckable()) buttons.push_back({b, b->isChecked()});
  for (QTabWidget* t : form->findChildren<QTabWidget*>()) tabs.push_back({t, t->currentIndex()});
  QWidget* const focus = form->focusWidget();
  {
    SilentPresenter silent;
    const ScopedPresenter installed(silent);
    const bool outer = std::exchange(g_noting, true);
    step();
    g_noting = outer;
  }
  for (const Combo& c : combos) {
    const QSignalBlocker blocked(c.combo);
    c.combo->setCurrentIndex(c.index);
    if (c.combo->isEditable()) c.combo->setEditText(c.text);
  }
  for (const Edit& e : edits) {
    const QSignalBlocker blocked(e.edit);
    e.edit->setText(e.text);
  }
  for (const Button& b : buttons) {
    const QSignalBlocker blocked(b.button);
    b.button->setChecked(b.checked);
  }
  for (const Tabs& t : tabs) {
    const QSignalBlocker blocked(t.tabs);
    t.tabs->setCurrentIndex(t.index);
  }
  if (focus)
    focus->setFocus(Qt::OtherFocusReason);
  else if (QWidget* now = form->focusWidget())
    now->clearFocus();
}

bool FailedCheckStops() {
  return !g_noting;
}

void ShownRecordWork::Note(QWidget* form, std::span<const std::uint8_t> record,
                           const Store& store) {
  std::vector<std::uint8_t> work(record.begin(), record.end());
  // A check that does not stop there (FailedCheckStops) leaves nothing of
  // what the form shows out; one that does leaves the fields after it as
  // read: those OK makes otherwise count as changed.
  RunOnShownControls(form, [&] { (void)store(work); });
  shown_ = std::move(work);
}

void ShownRecordWork::Keep(std::span<const std::uint8_t> shown) {
  shown_.assign(shown.begin(), shown.end());
}

bool ShownRecordWork::Put(std::span<const std::uint8_t> edited,
                          std::span<std::uint8_t> record) const {
  if (shown_.empty()) {
    std::copy(edited.begin(), edited.end(), record.begin());
    return true;
  }
  std::vector<std::uint8_t> merged(record.begin(), record.end());
  if (!MergeRecordEdit(shown_, edited, merged)) return false;
  std::copy(merged.begin(), merged.end(), record.begin());
  return true;
}

bool ShownRecordWork::Apply(std::span<std::uint8_t> record, const Store& store,
                            bool& full) const {
  full = false;
  std::vector<std::uint8_t> work(record.begin(), record.end());
  if (!store(work)) return false;
  full = !Put(work, record);
  return !full;
}

void ShownRecordWork::StoreAndClose(QDialog& form, std::span<std::uint8_t> record,
                                    const Store& store) const {
  bool full = false;
  const bool stored = Apply(record, store, full);
  if (full) ShowRecordFull(&form);
  if (stored) form.accept();
}

bool EditRecordAsShown(FormBase& form, RecordSpan work, RecordSpan record,
                       const std::function<void()>& ok) {
  ShownRecordWork shown;
  if (GetRecordId(record) != 0) {
    // The OK writes into the work: run there on a copy, the work put back
    // as the form was built on it.
    shown.Note(&form, work, [&](std::span<std::uint8_t> copy) {
      const std::vector<std::uint8_t> opened(work.begin(), work.end());
      std::copy(copy.begin(), copy.end(), work.begin());
      ok();
      std::copy(work.begin(), work.end(), copy.begin());
      std::copy(opened.begin(), opened.end(), work.begin());
      return true;
    });
    form.setResult(QDialog::Rejected);
  }
  if (form.ShowModal() != QDialog::Accepted) return false;
  if (shown.Put(work, record)) return true;
  ShowRecordFull(form.parentWidget());
  return false;
}
