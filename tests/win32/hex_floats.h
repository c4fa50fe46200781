// Hexadecimal float texts and the double each stores, as the bits of the
// Linux library's store (which the differential test holds to glibc's atof,
// bit for bit): normal values, rounding to even beyond 53 bits, the edges of
// overflow, values below the normal range rounded to a subnormal or to zero,
// and texts that end early.  The Linux library's unit test
// (tests/unit/to_hostvar_test.cpp) checks its own stores against this table;
// the DLL's host under Wine (wine_host.cpp) fetches each text from a data
// source into a float variable and checks the DLL's against it.
#pragma once

#include <cstdint>

namespace hex_floats {

struct hex_case {
  const char* text;
  uint64_t bits;
};

constexpr hex_case cases[] = {
    {"0x1p0", 0x3ff0000000000000u},
    {"0x1.8p1", 0x4008000000000000u},
    {"-0x1.4p-3", 0xbfc4000000000000u},
    {"0X1P+3", 0x4020000000000000u},
    {"0xA.8p-2", 0x4005000000000000u},
    {"0x.8", 0x3fe0000000000000u},
    {"0x10", 0x4030000000000000u},
    {"  0x1.fffffffffffffp1023", 0x7fefffffffffffffu},
    {"0x1.fffffffffffff8p1023", 0x7ff0000000000000u},
    {"0x1p1024", 0x7ff0000000000000u},
    {"-0x1p1024", 0xfff0000000000000u},
    {"0x1.00000000000008p0", 0x3ff0000000000000u},
    {"0x1.00000000000018p0", 0x3ff0000000000002u},
    {"0x1.000000000000081p0", 0x3ff0000000000001u},
    {"0x1p-1022", 0x0010000000000000u},
    {"0x1.fffffffffffffp-1023", 0x0010000000000000u},
    {"0x1p-1074", 0x0000000000000001u},
    {"0x1p-1075", 0x0000000000000000u},
    {"0x1.0000000000001p-1075", 0x0000000000000001u},
    {"0x1.8p-1074", 0x0000000000000002u},
    {"0x1.7ffffffffffffp-1074", 0x0000000000000001u},
    {"0x2.8p-1074", 0x0000000000000002u},
    {"0x3p-1076", 0x0000000000000001u},
    {"0x1.ffffffffffffep-1023", 0x000fffffffffffffu},
    {"0x1.fffffffffffff8p-1023", 0x0010000000000000u},
    {"0x0.0000000000001p-1022", 0x0000000000000001u},
    {"0x1p-1080", 0x0000000000000000u},
    {"-0x1p-1080", 0x8000000000000000u},
    {"0x", 0x0000000000000000u},
    {"-0x", 0x8000000000000000u},
    {"0x1p", 0x3ff0000000000000u},
    {"0x1p+", 0x3ff0000000000000u},
    {"0x1.8p1junk", 0x4008000000000000u},
    {"0xg", 0x0000000000000000u},
    {"+0x1.8", 0x3ff8000000000000u},
    {"0x1ffffffffffffffff", 0x4400000000000000u},
    {"0x1.23456789abcdefp-1060", 0x00000000000048d1u},
};

}  // namespace hex_floats
