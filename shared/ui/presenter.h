// Everything modal that a form shows besides itself goes through one
// presenter: message boxes, the open, save, folder, print and font dialogs,
// and the modal run of a form.  The programs use the Qt presenter (the
// default); tests install a ScriptedPresenter, which records what was shown
// and gives scripted answers, so that nothing waits for a user.
//
// Texts in requests and answers are Windows-1251, as the core keeps them;
// the Qt presenter converts at its boundary.
#pragma once

#include <optional>
#include <string>

class QDialog;
class QPrinter;
class QWidget;

// Message-box flags: buttons, icon and default button, combined with '|'.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_BUTTONMASK = 0x0F;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// The button that closed a message box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The button ids of a box of that type, in order, and the one chosen by
// default (Enter).
int MessageBoxButtonCount(unsigned type);
int MessageBoxButton(unsigned type, int index);
int MessageBoxDefaultButton(unsigned type);

struct MessageBoxRequest {
  QWidget* owner = nullptr;
  unsigned type = MB_OK;
  std::string caption;  // the title bar
  std::string text;     // lines separated by CR LF
};

struct FileDialogRequest {
  std::string title;       // empty: the dialog's own
  std::string fileName;    // proposed file (a path or a name)
  std::string filter;      // "description|patterns|description|patterns", patterns separated by ';'
  int filterIndex = 1;     // the filter chosen first, counted from 1
  std::string defaultExt;  // appended (with a point) to a name typed without one
  bool fileMustExist = false;
  bool pathMustExist = false;
  bool overwritePrompt = false;
};

struct FolderDialogRequest {
  std::string title;
  std::string folder;  // where the browser starts
};

// In: the pages the user may choose from; out: the choice.
struct PrintDialogRequest {
  int minPage = 1;
  int maxPage = 1;
  int fromPage = 1;
  int toPage = 1;
  bool pageRangeEnabled = false;  // the user may choose a range of pages
  bool pageRangeChosen = false;   // out: a range was chosen rather than all pages
  int copies = 1;
  // In: the PDF file proposed when the job is to go to a file (empty: to
  // the printer); out: the file chosen, empty when the job goes to a printer.
  std::string outputFile;
};

// In: the font shown first; out: the font chosen.
struct FontChoice {
  std::string face;
  int pointSize = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;  // out only
  bool strikeOut = false;  // out only
  bool operator==(const FontChoice&) const = default;
};

class Presenter {
 public:
  virtual ~Presenter() = default;

  // The id of the button that closed the box.
  virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
  // The chosen file or folder; nothing when cancelled.
  virtual std::optional<std::string> ShowOpenDialog(QWidget* owner,
                                                    const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> ShowSaveDialog(QWidget* owner,
                                                    const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> ShowFolderDialog(QWidget* owner,
                                                      const FolderDialogRequest& request) = 0;
  // True when confirmed; the request holds the choice and the printer (when
  // given) the chosen printer.
  virtual bool ShowPrintDialog(QWidget* owner, PrintDialogRequest& request, QPrinter* printer) = 0;
  // True when confirmed; the font holds the choice.
  virtual bool ShowFontDialog(QWidget* owner, FontChoice& font) = 0;
  // Shows the form modally; the form's result (QDialog::Accepted or
  // QDialog::Rejected, or what the form set with done()).
  virtual int RunModal(QDialog& form) = 0;
};

// What every presenter does once the user has answered a question with
// yes or OK, or confirmed a file, folder or print dialog, before it gives
// the answer back: the program's command look (RunCommandLook, form.h), so
// that the command, which computes what it writes or prints after its last
// question, computes it from what the files hold at the answer.  The answer
// of the box or dialog shown (type: its MB_ buttons) decides.
void LookAfterAnswer(unsigned type, int answer);
void LookAfterConfirmedDialog(bool confirmed);

// The presenter in use: the installed one, else the Qt presenter.
Presenter& CurrentPresenter();
// Installs a presenter (none: back to the Qt presenter); returns the
// previous one.  The presenter must outlive its installation.
Presenter* InstallPresenter(Presenter* presenter);

// Installs a presenter for a scope.
class ScopedPresenter {
 public:
  explicit ScopedPresenter(Presenter& presenter) : previous_(InstallPresenter(&presenter)) {}
  ~ScopedPresenter() { InstallPresenter(previous_); }
  ScopedPresenter(const ScopedPresenter&) = delete;
  ScopedPresenter& operator=(const ScopedPresenter&) = delete;

 private:
  Presenter* previous_;
};

// The main form: it owns message boxes shown without an owner, and its
// caption is their default title.
void SetMainForm(QWidget* form);
QWidget* MainForm();
