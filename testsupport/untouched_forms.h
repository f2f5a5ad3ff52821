// The walk of both programs' forms confirmed without a change: another copy
// changes the files while each form is open, the form is confirmed (its
// default button, then its close) and the copy ends; every file of the data
// folder must then hold what the other copy left.  What the two programs'
// tests share: the folder's bytes, the other copy's changes and the script
// of a user who changes nothing.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

class QAction;
class ScriptedPresenter;

// Every regular file under the folder by its path relative to it ("/" between
// the parts), with its bytes.
using FolderBytes = std::map<std::string, std::string>;
FolderBytes ReadFolderBytes(const std::filesystem::path& folder);

// How an item of a main window is walked.
enum class Walk {
  Confirmed,        // chosen, each form confirmed untouched; nothing may change
  Excluded,         // not walked, for the reason given
};

struct UntouchedItem {
  const char* action;  // the QAction's objectName
  Walk walk = Walk::Confirmed;
  const char* reason = nullptr;  // why excluded
};

inline void PrintTo(const UntouchedItem& item, std::ostream* out) {
  *out << item.action;
}

// The button that confirms a form of that name whose confirmation is not its
// "BtnOk" or its default button (a window whose first button computes).
using ConfirmButtons = std::map<std::string, std::string>;

// The items of a table that are walked.
std::vector<UntouchedItem> WalkedItems(std::span<const UntouchedItem> items);
// The name of a walk's case: the item's.
struct UntouchedItemName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.action;
  }
};

// Every named item of the window (its menus, popup menus and speed buttons)
// is in one of the tables once, each excluded one with its reason; each
// entry of the tables is an item of the window; a speed
// button without an item is off.
void ExpectEveryItemListed(const QWidget& window,
                           std::span<const std::span<const UntouchedItem>> tables);

// The files the program derives or the command makes, not left as the other
// copy left them: by a name's start ("Archives/R" matches the recapitulation's
// files).
struct DerivedFile {
  const char* prefix;
  const char* reason;
};

// One case of the walk: the item chosen (enabled first) with its forms
// answered untouched (AnswerFormsUntouched); when it showed none, another
// copy's change all the same; then `settle` (the program's work let
// finish) and `end`, this copy's end.  Returns what differs from what the
// other copy left (UntouchedDifferences); `expected` is the folder's bytes
// before the item, the other copy's changes put in as they come.
struct UntouchedWalk {
  ScriptedPresenter& presenter;
  std::function<void()> change, settle, end;
  const ConfirmButtons& confirm;
  const std::vector<DerivedFile>& derived;
  // Whether the user also types another value into the first cell he may
  // edit of each grid and then types back what it showed (no change, but
  // the form's "Запис" is open to him).
  bool typeOver = false;
};

// What differs between the bytes expected and the folder's: one line a
// file, the derived files left out.
std::string FolderDifferences(const FolderBytes& expected, const FolderBytes& now,
                              const std::vector<DerivedFile>& derived);

// Another copy puts the file anew with its bytes changed by `change`, which
// gets the file's bytes (nothing when it is missing); the file's bytes are
// then those expected, and the file system's time passes the change, so
// that this copy's next look takes it up.  False when it could not.
bool ChangeFileAsAnotherCopy(const std::filesystem::path& file,
                             const std::function<void(std::string&)>& change, FolderBytes& expected,
                             const std::filesystem::path& folder);
// The printer settings of PrnSet.cfg, changed as another copy's printer
// dialog would, to values of the generation.
bool ChangePrinterSettingsAsAnotherCopy(const std::filesystem::path& folder, int generation,
                                        FolderBytes& expected);

// The seniority percent of employee 1 in Staff.dat, changed by another
// program to a value of the generation, as the payroll data dialog does.
bool ChangeStaffRecordAsAnotherCopy(const std::filesystem::path& folder, int generation,
                                    FolderBytes& expected);
// A field of a record of the folder's record file (a name such as
// "Employer.dat") stored as text by another program, the file's bytes then
// those expected and the file system's time past the change.
bool ChangeRecordFieldAsAnotherCopy(const std::filesystem::path& folder, const std::string& file,
                                    std::uint32_t id, int tag, const std::string& text,
                                    FolderBytes& expected);

// What differs in the folder from what is expected, with the forms shown;
// empty when nothing does.
std::string UntouchedDifferences(const FolderBytes& expected, const std::filesystem::path& folder,
                                 const std::vector<DerivedFile>& derived,
                                 const std::vector<std::string>& shown);

// Triggers the item and answers its forms untouched; what differs in the
// folder then, and any outside program (OutsidePrograms, stand-ins first on
// PATH meanwhile) the item started.
std::string WalkUntouched(const UntouchedWalk& walk, QAction* action,
                          const std::filesystem::path& folder, const FolderBytes& expected);

// Answers every form shown (up to `depth` nested ones) as a user who changes
// nothing: first `change` runs (another copy's change while the form is
// open), then, with `typeOver`, the first cell the user may edit of each
// grid is typed over and typed back as shown, then the form's confirmation
// is pressed (its button in `confirm`, else "BtnOk" when it has one, else
// its default push button, else its "BtnSave" or "BSave"), then the form is
// closed when still open: its "Изход" button, else its close.  The
// names of the forms shown are added to `shown`.
void AnswerFormsUntouched(ScriptedPresenter& presenter, std::function<void()> change,
                          const ConfirmButtons& confirm, std::vector<std::string>& shown,
                          bool typeOver = false, int depth = 8);
