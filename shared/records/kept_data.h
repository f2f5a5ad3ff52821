// The register of kept data: every piece of data that either program
// derives from a file of the data folder and keeps in memory, with the files
// it comes from, and the one way a change another program (or another copy
// of the same program) makes to those files reaches it.
//
// The register has two halves that must agree:
//
//   - its rows (KeptDataRows): fixed, one per piece of data, each naming
//     the record files (table ids) and other files of the data folder it
//     comes from, the pieces it is computed from in turn, and the programs
//     that keep it;
//   - its keepers: every piece is held by a KeptPiece, made once per
//     program at namespace scope, which holds the piece (or, for a piece
//     kept by the table or settings layer, says where it is), its row's
//     name, and the call that builds it again.  The keeper registers its
//     holder when it builds the piece (Keep) and takes it away when it frees
//     the piece (Forget).  Only a holder can register a keeper (KeepData
//     takes a key only a holder has), and every holder linked into a
//     program is listed (KeptPieceHolders), so a test of each program checks
//     that its holders and the rows it keeps agree.  A keeper whose name has
//     no row is kept all the same and named by UnlistedKeepers.
//
// How a change is taken up:
//
//   - a table the table layer loads again (another program changed its
//     file: a write that found it so, or FollowTableFiles) marks the pieces
//     that come from it (KeptTableReloaded, called by the registry);
//   - the look at the data folder (FollowTableFiles) looks at the other
//     files of the kept pieces, one stat each (LookAtKeptFiles): a file
//     whose stamp is not the one it had before its piece was last built
//     marks them, and so, once, does one whose stamp then was too recent to
//     trust (StampSettled) when the file system's time has passed it;
//   - RefreshKeptData builds the marked pieces again, in the rows' order,
//     under the engine lock (the staff-index lock); a piece that is another
//     now marks the pieces computed from it, which are built after it.  The
//     pass, the month close, the windows' look, the absence sweep and the
//     forms that count by the pieces call it before they compute; it costs
//     one atomic read while nothing is marked.
//
// A piece whose keeper is tied to its thread (the personnel program's leave
// files, used on the main thread only) is built again only on that thread;
// marked, it waits for that thread's next RefreshKeptData.  Its change is
// counted once (KeptFileChangeCount), as every change is, so a calculation
// on another thread that compares the count is made again once, never
// waits for it.  A piece the pass computes from is never tied to a thread.
//
// A file a piece was built from that is gone, or that its keeper cannot
// read (KeptRefresh::Unreadable, or a failed read during the call), keeps
// the piece as it was: it stays marked and is tried again at every
// RefreshKeptData, the file is a fault of the piece until it is back and
// read (KeptPieceFault, KeptFileFaults), and the pieces computed from it are
// built again then.  So does a table's file that the table layer found
// changed and could not read (KeptTableReadFault): the table keeps its old
// image, and its file is the fault of every piece that comes from it until
// the table reads it again.
//
// Lock order: the register's own lock comes last (nothing is locked under
// it, no keeper is called under it); RefreshKeptData takes the engine lock
// first and must not be called while a table's lock is held.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/table_ids.h"

// The programs that keep a piece (bits).
enum KeptBy : std::uint8_t { kKeptBySalaries = 1, kKeptByStaff = 2 };

// One row of the register.  The lists end at their first empty entry.
struct KeptDataRow {
  std::string_view name;
  std::uint8_t keptBy = 0;
  std::array<TableId, 16> tables{};               // record files it comes from
  std::array<std::string_view, 6> files{};        // other files of the data folder
  std::array<std::string_view, 10> computedFrom{};  // other pieces it is computed from
};

// The rows, each piece before the pieces computed from it.
std::span<const KeptDataRow> KeptDataRows();
// The row of the name; none for a name no row has.
const KeptDataRow* FindKeptDataRow(std::string_view name);

// What a keeper's call that builds its piece again found.
enum class KeptRefresh {
  Changed,     // the piece is another now: the pieces computed from it are marked
  Unchanged,   // the files held what was kept
  Later,       // it cannot be built now (a past month's kinds are laid over
               // it, this copy still has changes of its own to save): it
               // stays marked for the next RefreshKeptData
  Unreadable,  // a file could not be read: the piece stays as it was, and
               // stays marked; the register names the file (the last
               // failed read of the call, else the row's first file)
};

// Which thread may build the piece again.
enum class KeptOn { AnyThread, ThisThread };

class KeptPieceHolder;

// What registers a keeper: only a holder has one.
class KeptPieceKey {
  KeptPieceKey() = default;
  friend class KeptPieceHolder;
};

// Registers (or registers again) the keeper of the piece of that name with
// its call: the stamps of the row's other files are taken now, before the
// keeper reads them, and the piece counts as built.  Called through the
// holder (KeptPieceHolder::Keep) before the keeper reads its files.
void KeepData(KeptPieceKey, std::string_view name, std::function<KeptRefresh()> refresh,
              KeptOn on = KeptOn::AnyThread);
// The keeper goes (the piece was freed); nothing when none is registered.
void ForgetKeptData(KeptPieceKey, std::string_view name);

// The holder of one piece of kept data: its row's name, the call that builds
// it again and the thread that may.  Made at namespace scope, once per
// program: it is listed from the start (KeptPieceHolders), registered only
// while its keeper keeps the piece.  The register never calls a keeper
// whose holder is not registered.
class KeptPieceHolder {
 public:
  KeptPieceHolder(std::string_view name, std::function<KeptRefresh()> rebuild,
                  KeptOn on = KeptOn::AnyThread);
  ~KeptPieceHolder();
  KeptPieceHolder(const KeptPieceHolder&) = delete;
  KeptPieceHolder& operator=(const KeptPieceHolder&) = delete;

  const std::string& Name() const { return name_; }
  // Registers the keeper, before it reads its files (again): what the piece
  // is built from is stamped now.
  void Keep() const;
  // The piece is freed: the register no longer builds it.
  void Forget() const;

 private:
  std::string name_;
  std::function<KeptRefresh()> rebuild_;
  KeptOn on_;
};

// What a holder holds when the piece lives in the table layer or in the
// settings layer's record (the comment at the holder says where).
struct KeptElsewhere {};

// A holder that holds its piece: read and changed by the keeper's code
// under the piece's own lock; built from the files by its keeper only (at
// its load, then at the register's call).
template <class T = KeptElsewhere>
class KeptPiece : public KeptPieceHolder {
 public:
  using KeptPieceHolder::KeptPieceHolder;
  T& Piece() { return piece_; }
  const T& Piece() const { return piece_; }

 private:
  T piece_{};
};

// The names of the holders linked into this program, each once.
std::vector<std::string> KeptPieceHolders();
// Every keeper goes (the end of the table registry's scope); the holders stay.
void ForgetAllKeptData();

// The names of the registered keepers, and of those whose name has no row.
std::vector<std::string> RegisteredKeepers();
std::vector<std::string> UnlistedKeepers();

// The table was loaded again from its file: the pieces that come from it
// are marked.  Any thread, under the table's lock too.
void KeptTableReloaded(TableId tableId);
// This program changed the table itself (a form's writes): the pieces that
// come from it are marked, for the next RefreshKeptData.
void KeptTableChanged(TableId tableId);
// The table layer found the table's file changed and could not read it
// (error an errno): the table stays as it was, and the file is the fault of
// the pieces that come from the table (KeptPieceFault) and of the folder
// (KeptFileFaults) until the table reads it again (error 0), which marks
// those pieces.  Any thread, under the table's lock too.
void KeptTableReadFault(TableId tableId, const std::filesystem::path& path, int error);
// One look at the other files of the registered pieces (a stat each); marks
// the pieces of the files that changed, and, once the file system's time
// has passed it, those of a file whose stamp was too recent to trust when
// its piece was built.
void LookAtKeptFiles();
// Builds the marked pieces again; what was built again, in order.
std::vector<std::string> RefreshKeptData();
// The look of a form before it computes: the tables follow their files
// (FollowTableFiles, which looks at the other files too) and the marked
// pieces are built again.
void FollowKeptData();
// Whether some piece is marked.
bool AnyKeptDataMarked();
// Moves on whenever a file of a piece is seen changed (a table loaded again,
// a stamp not seen before), once for each change, whoever looked: a
// calculation that read the pieces before compares.
std::uint64_t KeptFileChangeCount();

// The other files of the registered pieces that were there when their piece
// was last built and are not there now (moved away meanwhile).
std::vector<std::filesystem::path> KeptFilesGone();

// A file of a piece the register cannot build the piece from: gone (it was
// there when the piece was built, and has not come back), or its keeper (or
// the table layer, for a table's file) could not read it.  Until the file is
// there and read again, the piece stays as it was and every command that
// computes from it stops, naming the file.
struct KeptFileFault {
  std::filesystem::path path;
  int error = 0;  // why it could not be read (an errno); 0: gone
  friend bool operator==(const KeptFileFault&, const KeptFileFault&) = default;
};
// Every such file of the registered pieces, a stat each, and every
// registered table's file the table layer could not read: the check of the
// month close and of the other whole-folder work before they change
// anything (after FollowKeptData).
std::vector<KeptFileFault> KeptFileFaults();
// The fault of the piece or of a piece it is computed from, as the register
// last found it (no file is looked at): a calculation of the piece stops
// while there is one.
std::optional<KeptFileFault> KeptPieceFault(std::string_view name);
// The faults of KeptFileFaults not handed out before, each once while it
// lasts: what the user is told.
std::vector<KeptFileFault> TakeUntoldKeptFileFaults();
// Faults the program told otherwise (the start's warning of the files it
// could not read): TakeUntoldKeptFileFaults hands none of them out when the
// register finds it later.
void NoteKeptFileFaultsTold(const std::vector<KeptFileFault>& faults);
