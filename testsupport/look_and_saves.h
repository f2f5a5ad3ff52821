// The orders in which a form that stays open meets another program's store:
// the window's look takes the store in before the user saves once, or the
// user saves twice and the first save loads the file.  A form test of two
// programs runs through each of them as a parameter.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct LookAndSaves {
  bool look;  // the window looks at the data folder before saving
  int saves;
};

inline constexpr LookAndSaves kLookAndSaves[] = {{true, 1}, {false, 2}};

inline void PrintTo(const LookAndSaves& order, std::ostream* out) {
  *out << (order.look ? "a look, then " : "no look, ") << order.saves << " save(s)";
}

class LookAndSavesTest : public testing::WithParamInterface<LookAndSaves> {
 public:
  static std::string Name(const testing::TestParamInfo<LookAndSaves>& info) {
    return std::string(info.param.look ? "Look" : "NoLook") + "Saves" +
           std::to_string(info.param.saves);
  }
};
