// Bulgaria's official working-day calendar: the public holidays of the
// Labour Code (with the Orthodox Easter days), the working days that follow a
// holiday on a Saturday or Sunday and are days off in its place, and the days
// the Council of Ministers has declared days off for a whole year's calendar.
// The rules are those in force since 2017.
#pragma once

#include "shared/calendar/work_calendar.h"

// Easter Sunday of the Orthodox church as a date of the civil (Gregorian)
// calendar.
CalendarDate OrthodoxEaster(int year);

// True for Saturdays, Sundays, public holidays and the other days off of the
// official calendar.
bool IsOfficialDayOff(int day, int month, int year);

// The days of the month that are not days off.
int OfficialWorkingDays(int month, int year);
