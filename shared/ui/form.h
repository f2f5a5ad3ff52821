// The base of every dialog form, and the controls forms are built of.
//
// A form is one class named as the form is (TFExportTable, TFUsers ...),
// derived from FormBase.  Its constructor creates the child controls with
// MakeControl, each carrying the control's name (EditFileName, BtnOk ...) as
// its objectName, and connects the buttons to handlers named after control
// and event (BtnOkClick).  An OK handler checks the fields (field_checks.h);
// on a failed check it returns and the form stays open, otherwise it calls
// accept().  Forms are shown with ShowModal(), which goes through the
// presenter, so a test can run them without a user.  See docs/forms.md.
//
// Captions and texts are passed as Windows-1251 and converted here.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/codepage.h"

class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QListWidget;
class QTabWidget;

// The background of dialog forms and the fixed cells of grids.
inline QColor FormColor() {
  return QColor(249, 248, 247);
}
inline QColor GridFixedColor() {
  return QColor(244, 244, 234);
}

// How the next form shown writes the data folder, as its launcher marks it.
enum class DataWrites {
  None,
  // An editor whose OK writes (records, a file of the data folder).
  OnOk,
  // A window whose own commands write (a list with Add, Edit and Delete, a
  // screen that stores what is typed into it); it is also there to be read.
  Inside,
};

class FormBase : public QDialog {
  Q_OBJECT

 public:
  // name: the form's name without its leading T (FExportTable); caption in
  // 1251.
  FormBase(QWidget* owner, std::string_view name, std::string_view caption1251);
  ~FormBase() override;

  // Shows the form modally through the presenter; the form's result.
  int ShowModal();

  // Whether the form was shown as one that writes the data folder in a run
  // that may not write it: the line "LblDataNotWritable" is on it.  A window
  // whose own clicks store at once, with no OK to disable, then takes no
  // change from them.
  bool DataNotWritable() const { return dataNotWritable_; }

 protected:
  // Called when the form is shown DataNotWritable, before it is on the
  // screen: a window disables here the commands that store at once.
  virtual void DisableDirectWrites() {}
  // A window that shows figures computed from the files fills them again
  // with `refill` after every command look while it lives (its own
  // commands', a form's over it, a confirmed dialog's) and after the main
  // window has taken in the table events of what its look took up
  // (RefillOpenWindows), so that what it shows, and what a command prints
  // or files from it, is what the files hold at the look.  The refill
  // recomputes with the choices the figures were shown with and keeps what
  // the user chose and typed.
  void RefillAtLook(std::function<void()> refill);
  // Before a command prints or files the figures it shows from the payslips:
  // waits for the pass to bring them up to date (AwaitPayslips), then fills
  // them again.  False when the user gave the command up, or the payslips
  // cannot be brought up to date (he was told).
  [[nodiscard]] bool RefillFromCurrentPayslips();

 private:
  // A form that writes, in a run that may not write its data folder: a line
  // at the top saying why and, for an editor, OK (the default button)
  // disabled.
  void ShowDataNotWritable(DataWrites writes);

  bool dataNotWritable_ = false;
  std::function<void()> refill_;
  friend void RefillOpenWindows();

 public:
  // The child control of that name; nullptr when there is none.
  template <class W = QWidget>
  W* Control(std::string_view name) const {
    return findChild<W*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  }
};

// The look at the data folder that every command of a form takes first:
// a button of a form shown with ShowModal runs it when it is pressed (by
// the mouse, the keyboard or click()), before its handler, and so do the
// commands without a button: a double click, Enter and Escape on the form
// or any of its controls, and the form's close (before its "save?"
// question); so that what the command computes, writes or shows comes from
// what the files hold now, however long the form has been open.  The
// program's main window sets it (the tables follow their files, what is
// kept from them is built again, and the Salaries' look waits for the
// payslips' pass it started; the month stays the one the form was opened
// in); none by default.
void SetCommandLook(std::function<void()> look);
// Runs the program's look now, on the forms' thread (not within the look
// itself).  The presenter runs it after a question answered yes or OK and
// after a file, folder or print dialog confirmed (LookAfterAnswer,
// presenter.h).
void RunCommandLook();
// Fills again, bottom first, the figures of every open window that asked
// for it (FormBase::RefillAtLook); RunCommandLook runs it after the look,
// and the main window's event sink once it has delivered every table event
// queued while a dialog is open.  Not within a refill, nor while held.
void RefillOpenWindows();
// Holds the refills while it lives: a print under way (its pages asked for
// one by one) prints what it built, the windows it was built from unchanged.
class RefillsHeld {
 public:
  RefillsHeld();
  ~RefillsHeld();
  RefillsHeld(const RefillsHeld&) = delete;
  RefillsHeld& operator=(const RefillsHeld&) = delete;
};

// Marks the next form shown while it lives as an editor whose OK writes
// records or a file of the data folder: in a run that may not write its data
// folder (IsReadOnlyRun) that form opens with its OK (its default button)
// disabled and the line "LblDataNotWritable" saying why, so that nothing
// typed seems saved.  The forms that editor opens in turn are not marked.
class RecordEditorScope {
 public:
  explicit RecordEditorScope(DataWrites writes = DataWrites::OnOk);
  ~RecordEditorScope();
  RecordEditorScope(const RecordEditorScope&) = delete;
  RecordEditorScope& operator=(const RecordEditorScope&) = delete;

 private:
  DataWrites outer_;
};

// Marks the next form shown while it lives as a window whose own commands
// write the data folder: in a read-only run it opens with the line
// "LblDataNotWritable", its buttons as they are (it still shows the data);
// the editors it opens are marked by their own launchers.
class DataWindowScope : public RecordEditorScope {
 public:
  DataWindowScope() : RecordEditorScope(DataWrites::Inside) {}
};

// The line of a form that writes, in a run that may not write its data
// folder (1251).
std::string_view DataNotWritableNotice();

// The caption of a window, label, button, check box, radio button or group
// box, or the tab text of a tab page.
void SetCaption(QWidget* widget, std::string_view caption1251);

// A new child control of the parent named name.
template <class W>
W* MakeControl(QWidget* parent, std::string_view name) {
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  return w;
}
// ... with its caption (1251).
template <class W>
W* MakeControl(QWidget* parent, std::string_view name, std::string_view caption1251) {
  W* w = MakeControl<W>(parent, name);
  SetCaption(w, caption1251);
  return w;
}

// The OK button of that name and caption and the cancel button ("Отказ",
// which closes the form with Cancel) at the right end of a row added to the
// layout; returns the OK button, the form's default.
QPushButton* AddOkCancelButtons(QDialog& form, QBoxLayout* layout, std::string_view okName,
                                std::string_view okCaption1251 = "ОК"_cp,
                                std::string_view cancelName = "BtnCancel");

// A page of a page control, named and captioned.
QWidget* AddTabSheet(QTabWidget* pages, std::string_view name, std::string_view caption1251);

// The text of an edit, combo box (its edit text, or the chosen item's), label
// or button, as 1251; empty for other widgets.
std::string ControlText(const QWidget* control);
// Sets an edit's text, an editable combo box's edit text, or chooses the item
// of that text in a combo box without an edit; a label's or button's caption.
void SetControlText(QWidget* control, std::string_view text1251);

// Items that carry a number (a record id, a month item, a code) in place of
// an object; the number is read back, never the text.
void AddItem(QComboBox* combo, std::string_view text1251, std::int64_t object);
void InsertItem(QComboBox* combo, int index, std::string_view text1251, std::int64_t object);
void AddItem(QListWidget* list, std::string_view text1251, std::int64_t object);
// The number of the item; 0 when there is no such item.
std::int64_t ItemObject(const QComboBox* combo, int index);
std::int64_t ItemObject(const QListWidget* list, int index);
// An item of a check list, ticked or not.
void AddCheckItem(QListWidget* list, std::string_view text1251, std::int64_t object, bool checked);
// Ticks or clears every item of a check list.
void CheckAllItems(QListWidget* list, bool checked);
// The pictures ImageCheck (tick all) and ImageUncheck (clear all) of a
// check list's form, side by side in a row of their own.
QHBoxLayout* MakeCheckImages(QWidget* form);
// The buttons BtnAll ("Всички", ticks every item of the check list) and
// BtnNone ("Изчисти", clears every tick), side by side in a row of their own.
QHBoxLayout* MakeCheckButtons(QWidget* form, QListWidget* list);

// The index of the first item carrying the number; -1 when none does.
int FindItemObject(const QComboBox* combo, std::int64_t object);
int FindItemObject(const QListWidget* list, std::int64_t object);
// Selects the first item carrying the number, else the first item (none in an
// empty list).
void SelectItemObjectOrFirst(QComboBox* combo, std::int64_t object);
