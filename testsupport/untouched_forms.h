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
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

class QAction;
class QTreeWidget;
class ScriptedPresenter;
class StringGrid;
struct SettingsFields;

// Every regular file under the folder by its path relative to it ("/" between
// the parts), with its bytes.
using FolderBytes = std::map<std::string, std::string>;
FolderBytes ReadFolderBytes(const std::filesystem::path& folder);

// How an item of a main window is walked.
enum class Walk {
  Confirmed,  // chosen, each form confirmed untouched; nothing may change
  Excluded,   // not walked, for the reason given
};

struct UntouchedItem {
  const char* action;  // the QAction's objectName
  Walk walk = Walk::Confirmed;
  const char* reason = nullptr;  // why excluded
};

inline void PrintTo(const UntouchedItem& item, std::ostream* out) {
  *out << item.action;
}

// A form an item shows after its first one (behind one of the first one's
// inner paths, or shown once the first one is confirmed), by the item and
// the form's place in the order the forms are shown (1 the second).
struct LaterForm {
  const char* action;  // the item, as in UntouchedItem
  std::size_t at;
  const char* form;  // the form's objectName
  // Why the form is not reached when the other copy's change comes before
  // the item (UntouchedWalk::changeBefore); nothing when it is.
  const char* notAfterChange = nullptr;
};

// The cases reached when the other copy's change comes before the item.
std::vector<LaterForm> LaterFormsAfterChange(std::span<const LaterForm> later);
// The `part`th of `parts` parts of the cases, in order, as even as they go.
std::vector<LaterForm> LaterFormsPart(std::span<const LaterForm> later, std::size_t part,
                                      std::size_t parts);

inline void PrintTo(const LaterForm& later, std::ostream* out) {
  *out << later.action << " " << later.at << " " << later.form;
}

// The test's name of a case of LaterForm: "<item>_<place>_<form>".
std::string LaterFormName(const LaterForm& later);

// The forms the item showed (`shown`, in order) after its first one that
// the table does not name at their place: one line each.
std::string UnlistedLaterForms(const char* action, const std::vector<std::string>& shown,
                               std::span<const LaterForm> listed);

// The button that confirms a form of that name whose confirmation is not its
// "BtnOk" or its default button (a window whose first button computes).
using ConfirmButtons = std::map<std::string, std::string>;

// The paths of the main window's grid to the editor of the row chosen:
// walked as the items are, by ItemTrigger.
inline const UntouchedItem kGridItems[] = {{"GridDoubleClick"}, {"GridEnter"}};

// What chooses the item: its action triggered (enabled first), or for one of
// kGridItems the double click on the grid's row chosen or Enter there.
std::function<void()> ItemTrigger(const QWidget& window, StringGrid& grid, const char* item);

// The items of a table that are walked; those of `notWalked` left out too.
std::vector<UntouchedItem> WalkedItems(std::span<const UntouchedItem> items,
                                       std::span<const UntouchedItem> notWalked = {});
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

// Every node of the tree by its path: the captions from the top, joined by
// "/" (UTF-8).
std::vector<std::string> TreeNodePaths(const QTreeWidget& tree);

// The files the program derives or the command makes, not left as the other
// copy left them: by a name's start ("Archives/R" matches the recapitulation's
// files).
struct DerivedFile {
  const char* prefix;
  const char* reason;
};

// How the units of the folder's files are told apart, for the walk whose
// user changes one unit: a record file (one the table layer reads) by its
// records, a record added or removed being one unit and the units of one
// kept DifferingUnitsOfRecords (by its table's layout; a payslip's items by
// their content), the header's slot size none; a settings file by its
// fields (a byte of switches bit by bit), read through its decoding when it
// is held scrambled; a file of items of one size after a header by its items
// (the header one unit; from `flagsFrom` on, when it is not 0, each bit of
// an item one unit); a file of lines by its lines, each line a unit by its
// content (one added or one taken away); any other file whole.
struct FolderUnits {
  std::map<std::string, const SettingsFields*> settings;  // by the file's name
  struct Items {
    std::string name;
    std::size_t header = 0, size = 0;
    std::size_t flagsFrom = 0;
  };
  std::vector<Items> items;
  std::vector<std::string> lines;
  // The bytes a settings file's fields are read from, by the file's name.
  std::map<std::string, std::string (*)(const std::string&)> decoded;
};

// The units in which the two folders differ, one "<file>: <unit>" each,
// the derived files left out.
std::vector<std::string> DifferingUnits(const FolderBytes& from, const FolderBytes& to,
                                        const std::vector<DerivedFile>& derived,
                                        const FolderUnits& units);

// The inner paths of forms not taken, by "<form>.<control>" (a button, a
// menu item or a grid by its objectName), with the reason.
using NotOpened = std::map<std::string, std::string>;

// The paths inside a form to the forms it opens, taken by the user before
// he confirms the first form an item shows, each form they open answered
// as the first one: every button, then every item of the form's own menus
// and popup menus, whose caption says it opens a dialog (it ends with
// "..." or "…", but for the adding, deleting and printing ones, whose
// confirmation is the user's change or a print; or it is "Редактирай",
// "Календар", "Избор"), then on each grid the double click on its first
// row (an editor the grid opens for its cell closed as it is), but those in
// `notOpened`.  (Enter in a form's grid is its default button's, a
// command of the user's: the main window's grid is walked with Enter.)
void OpenInner(QDialog& form, const NotOpened& notOpened);

// The units a form stores with the user's change as its own work
// ("<file>: <unit>" beginnings, by the reason), and those of the items of a
// window, by the item.
using FollowingUnits = std::map<std::string, std::string>;
using FollowingUnitsOfItems = std::map<std::string, FollowingUnits>;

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
  // The units of the files, for WalkChangingOneUnit.
  const FolderUnits* units = nullptr;
  // The inner paths of the first form (OpenInner) not taken, by
  // "<form>.<button>" (or "<form>.<grid>"), with the reason.
  const NotOpened* notOpened = nullptr;
  // Where the names of the forms shown go, in the order shown, when given.
  std::vector<std::string>* shown = nullptr;
  // For WalkChangingOneUnit: the form the user changes one unit of, by its
  // place in the order the forms are shown (0 the first); none: the first
  // form that has a unit he may change.
  std::optional<std::size_t> changeAt;
  // For WalkChangingOneUnit: the other copy changes the files once before
  // the item, so that the forms show what it stored, and not while they are
  // open: the user's change then goes over what the form showed.
  bool changeBefore = false;
  // For WalkChangingOneUnit: the units the form stores with the user's
  // change as its own work ("<file>: <unit>" beginnings, by the reason),
  // not counted as units of their own.
  const FollowingUnits* follows = nullptr;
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
std::string WalkUntouched(const UntouchedWalk& walk, const std::function<void()>& trigger,
                          const std::filesystem::path& folder, const FolderBytes& expected);

// As WalkUntouched, but the user changes one unit the first form he can
// change in shows (ChangeOneControl), or the form at the walk's `changeAt`,
// before he confirms it; `before` is the
// folder's bytes before the other copy's first change.  Afterwards every
// unit the other copy changed holds what it left, and what differs from
// what the other copy left is confined to one unit, not one the other copy
// changed: else what differs, with the user's change.  With the walk's
// `changeBefore`, the user's unit may be one the other copy changed before
// the form showed it, and only one unit may differ.  The form at `changeAt`
// not shown, or showing nothing to change, is told too.
std::string WalkChangingOneUnit(const UntouchedWalk& walk, const std::function<void()>& trigger,
                                const std::filesystem::path& folder, const FolderBytes& before,
                                const FolderBytes& expected);

// The printer settings form's (both programs').
inline const FollowingUnits kPrinterKindFollows = {
    {"PrnSet.cfg: ",
     "the printer, the page size and the margins the form shows anew for the kind of printer "
     "chosen"}};
// The item's in the table; nothing when it has none.
const FollowingUnits* FollowsOf(const FollowingUnitsOfItems& table, const char* action);

// One case of the walk of a user who changes one unit (WalkChangingOneUnit,
// `before` the bytes `expected` holds at the call): of the first form he can
// change in, taking none of its inner paths, or, with `later`, of that form,
// the inner paths taken; then also told when `later` is not the form shown
// at its place.
std::string WalkChangingOneUnitOf(UntouchedWalk walk, const std::function<void()>& trigger,
                                  const std::filesystem::path& folder, const FolderBytes& expected,
                                  const LaterForm* later = nullptr);

// The user changes one control the form shows, the first in its tab order
// he may change: a line edit gets another valid value typed in (a number
// its last digit the next, a date the next or the day before, an empty one
// "1", a text its last letter another), a spin box or date edit a step, a
// check box or an unchosen radio button a click, a combo box the next item
// (the one before at its end; the first when it shows none).  Grids and
// their editors are passed over.  A form with none of these has the first
// item of its first list (QListWidget) ticked or unticked when the list's
// items are ticked, else the list's next item chosen.
// What was changed ("<form>.<control>: <was> -> <now>"); empty when the
// form had nothing to change.
std::string ChangeOneControl(QDialog& form);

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

// As AnswerFormsUntouched, but the user changes one control of the first
// form that has one he may change (ChangeOneControl) before he confirms it;
// what he changed goes into `userChange`.
void AnswerFormsChangingOne(ScriptedPresenter& presenter, std::function<void()> change,
                            const ConfirmButtons& confirm, std::vector<std::string>& shown,
                            std::string& userChange, bool typeOver = false, int depth = 8);
