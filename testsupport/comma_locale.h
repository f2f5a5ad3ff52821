// Switches the process to a locale with a decimal comma, when the machine
// has one, for the duration of a test: number text that goes into files or
// decides a rounding must come out the same under it.
#pragma once

#include <clocale>

class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name :
         {"bg_BG.UTF-8", "bg_BG.utf8", "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
      if (std::setlocale(LC_ALL, name)) {
        active_ = true;
        break;
      }
    }
  }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};
