// The common message box of both programs and the messages of the field
// checks.  Texts are Windows-1251.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>
#include <string_view>

#include "platform/codepage.h"
#include "shared/ui/presenter.h"

class QWidget;

// A line of a message that may be absent (a null pointer or nothing at all);
// an absent line leaves no empty line behind.
class MessageText {
 public:
  MessageText() = default;
  MessageText(std::nullptr_t) {}
  MessageText(const char* text) : present_(text != nullptr), text_(text ? text : "") {}
  MessageText(std::string_view text) : present_(true), text_(text) {}
  MessageText(const std::string& text) : present_(true), text_(text) {}
  template <std::size_t N>
  MessageText(const cp1251::Literal<N>& text) : present_(true), text_(text.view()) {}

  bool present() const { return present_; }
  const std::string& text() const { return text_; }

 private:
  bool present_ = false;
  std::string text_;
};

// Shows the present lines joined by CR LF in a box of the given type
// (MB_... flags) and returns the id of the button that closed it.  Without an
// owner the main form owns the box; without a caption (or with an empty one)
// the box bears the main form's caption.
int ShowMessageLines(QWidget* owner, unsigned type, MessageText caption, MessageText line1,
                     MessageText line2 = {}, MessageText line3 = {}, MessageText line4 = {},
                     MessageText line5 = {});

// The same with the lines of a list, absent lines left out; those after
// the fourth are shown together as the fifth, one under another.
int ShowLines(QWidget* owner, unsigned type, const std::vector<std::string>& lines);

// Error boxes of the field checks; each names the field by its label (which
// may be empty) and puts the focus back on the control.
void ShowRequiredField(QWidget* control, std::string_view fieldName);
void ShowInvalidField(QWidget* control, std::string_view fieldName);
void ShowRangeError(QWidget* control, std::string_view fieldName, int minimum, int maximum);
void ShowInvalidLength(QWidget* control, std::string_view fieldName);
// A ';' or a line break in a text that is kept in a line of a text table.
void ShowLineSeparatorInField(QWidget* control, std::string_view fieldName);

// Says that the changes do not fit into the record; the dialog stays open.
void ShowRecordFull(QWidget* owner);

// Why a file operation failed, as a line of a message: the file layer's
// error (FileErrorText) in brackets; no line when the error is 0.
MessageText FileErrorLine(int error);

// "Грешка при създаване на файл", the file (1251) and why it was not made
// (FileErrorLine), as an error box.
void ShowFileNotCreated(QWidget* owner, std::string_view file1251, int error);

// "Грешка при запис във файла", the file and why the write failed (the file
// layer's error, in brackets; the last one met on this thread unless given),
// as an error box.
void ShowFileWriteError(QWidget* owner, const std::filesystem::path& file);
void ShowFileWriteError(QWidget* owner, const std::filesystem::path& file, int error);

// Makes a failed save of a settings file (Salaries.cfg, Calculations.cfg)
// show an error box naming the file.  The programs call it at start-up.
void ReportSettingsSaveFailures();

// Brings every tab page that holds the control to the front, selects an
// edit's whole text and gives the control the focus.  Nothing for no control.
void FocusControlForInput(QWidget* control);
