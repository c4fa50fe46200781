// Soak: a long run of mixed commands over all 50 cursors against a real
// SQLite database: SELECT with and without OPTIONS, FETCH in every direction,
// CLOSE, and statements that change the data, with a reconnection now and
// then.  It prints the resident memory after warm-up and at the end, and the
// ODBC handles allocated, freed and still live after the final DISCONNECT.
// It fails (exit 1) when memory keeps growing after warm-up, when a handle
// is left live or freed twice, or when a command fails in a way that is not
// the driver's refusal of a fetch the cursor cannot do.
//
//   zoltsql_soak [commands]        (default 1000000)
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "soak/handle_count.h"
#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace {

// C0 .. C48 and the default cursor, which every command without a cursor
// clause claims: all 50 slots.
constexpr int cursors = 50;
constexpr int table_rows = 200;
// Growth of resident memory after warm-up that still counts as level.
constexpr long allowed_growth_kib = 2048;

long resident_kib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

uint64_t rng_state = 0x9E3779B97F4A7C15ull;
uint32_t next_random(uint32_t bound) {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 7;
  rng_state ^= rng_state << 17;
  return static_cast<uint32_t>(rng_state % bound);
}

// Command variable and outputs, built once and reused like a host's own.
hv::bytes command_var = hv::large_char("", 1000);
hv::bytes out_id = hv::integer(0), out_name = hv::small_char("", 20), out_amount = hv::float_var(0, 6, 2),
          out_numeric = hv::numeric_layout(10, 2), in_value = hv::integer(0);
hv::list outputs{&out_id, &out_name, &out_amount, &out_numeric};
hv::list inputs{&in_value};

int run(const std::string& text) {
  std::memcpy(command_var.data() + 7, text.data(), text.size());
  hv::put16(&command_var[1], 1);
  hv::put16(&command_var[3], unsigned(text.size()));
  return zoltsqlx(command_var.data(), inputs.get(), outputs.get());
}

struct tally {
  std::map<std::string, std::map<int, long>> results;  // kind -> result -> count
  std::map<std::string, long> refusals;                // SQLSTATE of refused fetches
  long failures = 0;
};

// How a driver or the driver manager refuses a fetch that the cursor cannot
// do: mixing SQLFetch and SQLExtendedFetch (S1010/HY010), a direction that a
// forward-only cursor lacks (S1106/HY106, or SQLite's "wrong fetch
// direction"), no open cursor (24000), an unsupported option (S1C00/HYC00).
// Returns the name the refusal is counted under, or "" for any other line.
std::string refusal(const std::string& line) {
  std::string state = line.substr(0, 5);
  for (const char* s : {"S1010", "HY010", "S1106", "HY106", "24000", "S1C00", "HYC00"})
    if (state == s) return state;
  if (line.find("wrong fetch direction") != std::string::npos) return state + " wrong fetch direction";
  return "";
}

void record(tally& t, const std::string& kind, const std::string& command, int result) {
  ++t.results[kind][result];
  if (result == 0 || result == 1 || result == 100) {
    if (result == 1) zoltsqlm(0);  // read the information so it does not linger
    return;
  }
  std::string line = zoltsqlm(0);
  if (kind == "FETCH" && result == -1) {
    std::string why = refusal(line);
    if (!why.empty()) {
      ++t.refusals[why];
      return;
    }
  }
  // A cursor closed and named again keeps no statement: its fetch is refused
  // by the driver manager as an invalid handle, as designed.
  if (kind == "FETCH" && result == -2) return;
  if (++t.failures <= 10) std::fprintf(stderr, "failed (%d): %s\n  %s\n", result, command.c_str(), line.c_str());
}

std::string cursor_name(int k) { return k == cursors - 1 ? "table_cursor" : "C" + std::to_string(k); }
// The cursor clause for cursor k; the default cursor needs none.
std::string using_clause(int k) { return k == cursors - 1 ? "" : " USING " + cursor_name(k); }

std::string select_command(int k) {
  static const char* options[] = {"", "OPTIONS (SCROLL=KEYSET) ", "OPTIONS (SCROLL=DYNAMIC) ",
                                  "OPTIONS (SCROLL=FORWARD, LOCK=READONLY) ", "OPTIONS (LOCK=OPTBYVAL) "};
  return std::string("SELECT ") + options[next_random(5)] +
         "id, name, amount, amount FROM t WHERE id > :1 ORDER BY id" + using_clause(k);
}

std::string fetch_command(int k) {
  static const char* directions[] = {"NEXT", "PRIOR", "FIRST", "LAST", "RELATIVE", "ABSOLUTE", ""};
  std::string d = directions[next_random(7)];
  if (d == "RELATIVE") {
    int offset = int(next_random(10)) - 5;  // -5 .. 4, never 0
    d += " " + std::to_string(offset >= 0 ? offset + 1 : offset);
  }
  if (d == "ABSOLUTE") d += " " + std::to_string(1 + next_random(table_rows));
  return "FETCH " + d + using_clause(k);
}

std::string statement_command() {
  int id = 1 + int(next_random(table_rows + 50));
  switch (next_random(3)) {
    case 0:
      return "UPDATE t SET amount = amount + 0.25 WHERE id = " + std::to_string(id);
    case 1:
      return "INSERT OR REPLACE INTO t VALUES (" + std::to_string(id) + ", 'row " + std::to_string(id) + "', 1.5)";
    default:
      return "DELETE FROM t WHERE id = " + std::to_string(table_rows + 1 + int(next_random(50)));
  }
}

bool connect(const std::string& connect_text) {
  if (run(connect_text) != 0) {
    std::fprintf(stderr, "CONNECT failed: %s\n", zoltsqlm(0));
    return false;
  }
  // No fsync per statement: the soak measures the library, not the disk.
  run("PRAGMA synchronous = OFF");
  run("PRAGMA journal_mode = MEMORY");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long total = argc > 1 ? std::atol(argv[1]) : 1000000;
  char pattern[] = "/tmp/zsXXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const std::string dir = pattern;
  const std::string connect_text = "CONNECT STRING=Driver=SQLite3;Database=" + dir + "/s";

  if (!connect(connect_text)) return 1;
  run("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), amount FLOAT)");
  for (int id = 1; id <= table_rows; ++id)
    run("INSERT INTO t VALUES (" + std::to_string(id) + ", 'row " + std::to_string(id) + "', " + std::to_string(id) +
        ".5)");

  tally t;
  const long warm_up = total / 10;
  long warm_kib = 0, peak_after_warm_kib = 0;
  for (long n = 0; n < total; ++n) {
    int k = int(next_random(cursors));
    uint32_t pick = next_random(100);
    std::string command, kind;
    if (pick < 15) {
      hv::put32(&in_value[2], next_random(table_rows));
      command = select_command(k), kind = "SELECT";
    } else if (pick < 78) {
      command = fetch_command(k), kind = "FETCH";
    } else if (pick < 86) {
      command = "CLOSE " + cursor_name(k), kind = "CLOSE";
    } else {
      command = statement_command(), kind = "statement";
    }
    record(t, kind, command, run(command));

    if (n % 100000 == 99999) {  // the connection pair comes and goes too
      record(t, "DISCONNECT", "DISCONNECT", run("DISCONNECT"));
      if (!connect(connect_text)) return 1;
    }
    if (n + 1 == warm_up) warm_kib = resident_kib();
    if (n + 1 > warm_up && n % 1000 == 0) {
      long now = resident_kib();
      if (now > peak_after_warm_kib) peak_after_warm_kib = now;
    }
  }
  for (int k = 0; k < cursors; ++k) run("CLOSE " + cursor_name(k));
  run("DISCONNECT");
  long end_kib = resident_kib();
  if (end_kib > peak_after_warm_kib) peak_after_warm_kib = end_kib;
  soak::handle_counts h = soak::counts();

  std::printf("commands: %ld\n", total);
  for (const auto& [kind, by_result] : t.results) {
    std::printf("  %-10s", kind.c_str());
    for (const auto& [result, count] : by_result) std::printf(" %d:%ld", result, count);
    std::printf("\n");
  }
  std::printf("refused fetches by SQLSTATE:");
  for (const auto& [state, count] : t.refusals) std::printf(" [%s]:%ld", state.c_str(), count);
  std::printf("\nfailures: %ld\n", t.failures);
  std::printf("resident memory: %ld KiB after warm-up (%ld commands), %ld KiB peak after, %ld KiB at the end\n",
              warm_kib, warm_up, peak_after_warm_kib, end_kib);
  std::printf("ODBC handles: %ld allocated, %ld freed, %ld live at the end, %ld stray frees\n", h.allocated, h.freed,
              h.live, h.unknown);

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  bool level = peak_after_warm_kib - warm_kib <= allowed_growth_kib;
  if (!level) std::printf("FAIL: resident memory grew by %ld KiB after warm-up\n", peak_after_warm_kib - warm_kib);
  if (h.live != 0 || h.unknown != 0) std::printf("FAIL: handles not freed exactly once\n");
  if (t.failures != 0) std::printf("FAIL: %ld commands failed\n", t.failures);
  return level && h.live == 0 && h.unknown == 0 && t.failures == 0 ? 0 : 1;
}
