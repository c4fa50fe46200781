// The shell's own cost of a row shown in CSV: the quick row writer
// (put_quick_row, rows gathered into blocks) beside its plain twin (the
// row's cells, data_line and a stdio line), over the same rows, written to
// /dev/null.  Each row's three values (an integer, a short text, a
// decimal, as bench/big_result.py's query gives them) are copied into the
// default output variables first, as a FETCH would store them; both
// contenders pay that copy.
//   zoltsql_bench_rows [N]     (default 1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "columns.h"
#include "render.h"
#include "session.h"
#include "variables.h"

namespace {

// The variables of one row, as the store leaves them, for `distinct` rows.
std::vector<std::vector<std::vector<unsigned char>>> stored_rows(const shell::layout& form, size_t distinct) {
  std::vector<std::vector<std::vector<unsigned char>>> rows;
  for (size_t i = 1; i <= distinct; ++i) {
    std::vector<std::vector<unsigned char>> row;
    for (const std::string& value :
         {std::to_string(i * 977), "row " + std::to_string(i * 977), std::to_string(i * 977 / 2) + ".5"}) {
      shell::variable v;
      std::string error;
      if (!shell::build_input(form, value, v, error)) {
        std::fprintf(stderr, "rows: %s\n", error.c_str());
        std::exit(1);
      }
      row.push_back(v.bytes);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  shell::session s;
  s.format = shell::output_format::csv;
  s.default_outputs = true;
  s.column_names = {"i", "t", "d"};
  shell::layout form;
  bool used = false;
  std::string error;
  // The capacity the shell gives these columns from their display sizes.
  if (!shell::parse_layout("large:" + std::to_string(shell::capacity_for_display_size(20)), std::nullopt, form, used,
                           error)) {
    std::fprintf(stderr, "rows: %s\n", error.c_str());
    return 1;
  }
  s.outputs.assign(3, shell::build_output(form));
  const auto rows = stored_rows(form, 4096);
  std::FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) return 1;
  auto store = [&](unsigned long i) {
    const auto& row = rows[i % rows.size()];
    for (size_t c = 0; c < 3; ++c) std::memcpy(s.outputs[c].bytes.data(), row[c].data(), row[c].size());
  };

  std::printf("%-36s %10s %10s %10s\n", "contender", "rows", "ms", "ns/row");
  const shell::quick_columns columns = shell::quick_columns_of(s);
  for (int pass = 0; pass < 2; ++pass) {
    const bool quick = pass == 0;
    auto start = std::chrono::steady_clock::now();
    for (unsigned long i = 0; i < n; ++i) {
      store(i);
      if (quick) {
        if (shell::put_quick_row(columns, out) != shell::quick_row::written) {
          std::fprintf(stderr, "rows: row %lu not written the quick way\n", i);
          return 1;
        }
      } else {
        const std::string line = shell::data_line(s, shell::fetched_cells(s));
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
      }
    }
    shell::flush_rows();
    std::fflush(out);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-36s %10lu %10.1f %10.1f\n", quick ? "quick rows, in blocks" : "plain: cells, data_line, stdio", n,
                ms, ms * 1e6 / static_cast<double>(n));
  }
  std::fclose(out);
  return 0;
}
