// The INSERT of the command benchmarks: 2,048 characters with 20 markers,
// fed by variables of every kind that reads as text.  Shared by the command
// path over the null driver manager and the comparison with plain C.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/hostvar_build.h"

struct insert_command {
  std::vector<hv::bytes> values;
  std::string text;  // with its markers
  hv::list inputs;

  insert_command() {
    std::string columns, markers;
    for (int k = 1; k <= 20; ++k) {
      switch (k % 5) {
        case 0:
          values.push_back(hv::integer(k * 1000 + 7));
          break;
        case 1:
          values.push_back(hv::small_char("value number " + std::to_string(k)));
          break;
        case 2:
          values.push_back(hv::float_var(1234.5678 * k, 8, 4));
          break;
        case 3:
          values.push_back(hv::large_char(std::string(60, static_cast<char>('a' + k))));
          break;
        case 4:
          values.push_back(hv::numeric("    12345.67"));
          break;
      }
      char column[64];
      std::snprintf(column, sizeof column, "%scolumn_with_a_long_descriptive_name_%02d", k > 1 ? ", " : "", k);
      columns += column;
      bool quoted = k % 5 == 1 || k % 5 == 3;
      markers += std::string(k > 1 ? ", " : "") + (quoted ? "':" : ":") + std::to_string(k) + (quoted ? "'" : "");
    }
    text = "INSERT INTO bench_archive (" + columns + ", remark) VALUES (" + markers + ", '";
    text += std::string(2048 - text.size() - 2, 'r') + "')";
    inputs.ptrs.clear();
    for (hv::bytes& v : values) inputs.ptrs.push_back(v.data());
    inputs.ptrs.push_back(nullptr);
  }

  // The table it goes into.
  static std::string table_ddl() {
    std::string ddl = "CREATE TABLE bench_archive (";
    for (int k = 1; k <= 20; ++k) {
      char column[80];
      std::snprintf(column, sizeof column, "column_with_a_long_descriptive_name_%02d %s, ", k,
                    k % 5 == 1 || k % 5 == 3 ? "VARCHAR(100)" : "DOUBLE PRECISION");
      ddl += column;
    }
    return ddl + "remark VARCHAR(2048))";
  }
};
