#include "payroll/engine/month_key.h"

int MakeMonthKey(int month, int year) {
  return (year - 2000) * 65536 + month;
}

void SplitMonthKey(int key, int& month, int& year) {
  month = key & 0xFFFF;
  year = (key >> 16) + 2000;
}
