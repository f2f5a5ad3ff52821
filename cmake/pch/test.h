// The headers of a test program: those of every target and GoogleTest.
// (Qt's test library stays out: its headers depend on definitions that
// differ from folder to folder.)
#pragma once

#include "common.h"

#include <gtest/gtest.h>
