#include "shared/records/errors_log.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <span>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"

namespace {

std::atomic<bool> g_errorsLogged{false};
std::atomic<int> g_repairLogError{0};  // why the last repair could not be logged
std::mutex g_logMutex;                 // one writer at a time within the program

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::filesystem::path GetErrorsLogPath() {
  return FindDataFile(GetProgramFolder(), "Errors.log");
}

std::string FormatErrorsLogHeader(const std::filesystem::path& tablePath) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string entry = "\r\n";
  entry += "Дата: "_cp;
  entry += StrPrintf("%02d.%02d.%04d, %02d:%02d  ", local.tm_mday, local.tm_mon + 1,
                     local.tm_year + 1900, local.tm_hour, local.tm_min);
  entry += "Файл: "_cp;
  entry += cp1251::FromUtf8(tablePath.string());
  return entry;
}

bool WriteErrorsLogEntry(std::string_view entry) {
  if (entry.empty()) return false;
  std::lock_guard lock(g_logMutex);
  const std::filesystem::path path = GetErrorsLogPath();
  FileHandle file = FileExists(path) ? OpenFileForWriting(path) : CreateNewFile(path);
  std::string text(entry);
  text += "\r\n";
  return file && AppendToFile(file, Bytes(text));
}

bool AppendErrorsLog(std::string_view entry) {
  if (entry.empty()) return false;
  ClearFileError();
  const bool ok = WriteErrorsLogEntry(entry);
  if (!ok) g_repairLogError = LastFileError() != 0 ? LastFileError() : EIO;
  g_errorsLogged = true;
  return ok;
}

bool TableErrorsLogged() {
  return g_errorsLogged;
}

bool TakeTableErrorsLogged() {
  return g_errorsLogged.exchange(false);
}

int TakeErrorsLogWriteError() {
  return g_repairLogError.exchange(0);
}

std::string TableErrorsWarningText(int logError) {
  std::string text = "При зареждането на таблиците са открити грешки."_cp;
  text += "\r\n";
  if (logError == 0) {
    text += "Грешките са описани във файл "_cp;
    text += cp1251::FromUtf8(GetErrorsLogPath().string());
  } else {
    text += "Грешките не можаха да бъдат описани във файл "_cp;
    text += cp1251::FromUtf8(GetErrorsLogPath().string());
    text += " (" + FileErrorText(logError) + ").";
  }
  text += "\r\n";
  text += "Горещо Ви препоръчваме да се обадите в Велтар."_cp;
  return text;
}
