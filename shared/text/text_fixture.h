// Text-table files for tests, built in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The contents as lines of one length: each padded with '_' and ended with
// CR LF, so that it is exactly lineLength bytes long.
std::string StdfLines(std::initializer_list<std::string_view> contents, std::size_t lineLength);
// One line "<key>;<key>" per key, padded to lineLength.
std::string StdfKeys(const std::vector<std::uint32_t>& keys, std::size_t lineLength);

// The nth write of the text-table layer from now on (1 = the next) writes
// half of its bytes and fails; 0 turns the failure off.
void FailTextWriteForTesting(int nth);
