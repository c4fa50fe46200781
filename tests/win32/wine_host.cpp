// A Windows host for zoltsql.dll, 32- or 64-bit: loads the DLL at run time,
// takes the entry points by name, and drives a real data source through the
// system ODBC driver manager, the way a host runtime does.  In the 32-bit
// build every call into the DLL goes through the stack probe, so a calling
// convention that does not match the header is reported on the first call.
//
//   wine_host CONNECTION     (the CONNECT value: Driver=SQLite3;Database=t.db,
//                             DSN=name;UID=user;PWD=password)
//
// Prints one line per case and exits non-zero when any case fails.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/win32/hex_floats.h"
#include "tools/hostvar_build.h"
#include "zoltsql.h"

#if !defined(_WIN64)
#include "stack_probe.h"
#endif

namespace {

using x_fn = decltype(&zoltsqlx);
using m_fn = decltype(&zoltsqlm);
using c_fn = decltype(&zoltsqlc);
using i_fn = decltype(&zoltsqli);
#if defined(_WIN64)
// Loads the DLL, stores its four entry points in globals, and runs a fixed sequence of cases
// through run_case, each noting its mismatches in a findings object. The cases reach the DLL
// mostly through exec, message and close_entry, which have a direct form for 64-bit and a
// stack-measuring form for 32-bit. The order of the cases matters, because they share the DLL's
// connection, its pending message, the table t and the open cursors: the rows inserted early are
// fetched, scrolled over and finally counted after a reconnect. The counts of passed and failed
// cases decide the exit code.
const char* const arch = "win64";
#else
const char* const arch = "win32";
#endif

// Stops the build when the header's signature drifts from what this host passes. On 32-bit the
// convention is part of the type and is checked as well; on x64 WINAPI has no effect, so only the
// signature counts.
static_assert(std::is_same_v<x_fn, int(WINAPI*)(unsigned char*, unsigned char**, unsigned char**)>,
              "zoltsqlx is declared stdcall");
static_assert(std::is_same_v<m_fn, const char*(WINAPI*)(int)>, "zoltsqlm is declared stdcall");
static_assert(std::is_same_v<i_fn, int(WINAPI*)()>, "zoltsqli is declared stdcall");

// Null until the first case fills them. main returns early if one is still null, so the later
// cases call them without a check.
x_fn entry_x;
m_fn entry_m;
c_fn entry_c;
i_fn entry_i;

int passed = 0;
int failed = 0;

// The findings of one case; a case passes when nothing was noted.
struct findings {
  std::string text;
  // Notes a failure and returns, so the case runs on and can collect several findings; a body must
  // return by itself before using something that is missing. The text in what is built even when
  // ok is true, so an argument with a side effect needs an if around the call.
  void expect(bool ok, const std::string& what) {
    if (!ok) text += "\n      " + what;
  }
};

template <class Body>
void run_case(const char* name, Body body) {
  // A fresh object for each case, so one case's findings cannot fail the next.
  findings f;
  body(f);
  if (f.text.empty()) {
    ++passed;
    std::printf("ok   %s\n", name);
  } else {
    ++failed;
    std::printf("FAIL %s%s\n", name, f.text.c_str());
  }
  // Keeps the lines already earned visible if a later case crashes or hangs the process.
  std::fflush(stdout);
}

#if defined(_WIN64)
// x64 has one calling convention: the calls go straight through the header's
// pointer types.
int exec(findings&, unsigned char* command, hv::list& in, hv::list& out) {
  return entry_x(command, in.get(), out.get());
}
#else
// Turns a pointer into one stack word for the probe; no bits are lost, because pointers in this
// build are 32 bits wide.
uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// zoltsqlx through the probe; notes a callee that does not pop its arguments.
int exec(findings& f, unsigned char* command, hv::list& in, hv::list& out) {
  // Listed in declaration order; the probe pushes them from the last to the first. A callee that
  // left them all would show 3 * 4 = 12 bytes.
  const uint32_t args[3] = {word(command), word(in.get()), word(out.get())};
  uint32_t result = 0;
  int left = stack_left_by_call(reinterpret_cast<const void*>(entry_x), args, 3, &result);
  f.expect(left == 0, "zoltsqlx left " + std::to_string(left) + " bytes on the stack");
  return static_cast<int>(result);
}
#endif
int exec(findings& f, const std::string& command, hv::list& in, hv::list& out) {
  // The local variable owns the bytes whose address the DLL receives, so it must live until the
  // call returns.
  hv::bytes var = hv::large_char(command);
  return exec(f, var.data(), in, out);
}
int exec(findings& f, const std::string& command) {
  hv::list none;
  return exec(f, command, none, none);
}

#if defined(_WIN64)
std::string message(findings& f) {
  const char* text = entry_m(0);
  f.expect(text != nullptr, "zoltsqlm returned a null pointer");
  // Copies the text, so the caller's string does not depend on how long the DLL keeps its own. A
  // null pointer has been noted by now and becomes an empty string.
  return text ? text : "";
}

void close_entry(findings&) { entry_c(); }
#else
std::string message(findings& f) {
  const uint32_t args[1] = {0};
  uint32_t result = 0;
  int left = stack_left_by_call(reinterpret_cast<const void*>(entry_m), args, 1, &result);
  f.expect(left == 0, "zoltsqlm left " + std::to_string(left) + " bytes on the stack");
  // The probe hands back EAX as a number; in a 32-bit build that is the whole returned pointer.
  const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(result));
  f.expect(text != nullptr, "zoltsqlm returned a null pointer");
  return text ? text : "";
}

void close_entry(findings& f) {
  uint32_t result = 0;
  // With a count of 0 the probe does not read the argument array, so null is fine. Both
  // conventions leave 0 bytes here, and any other number means that the callee moved the stack
  // pointer.
  int left = stack_left_by_call(reinterpret_cast<const void*>(entry_c), nullptr, 0, &result);
  f.expect(left == 0, "zoltsqlc changed the stack by " + std::to_string(left) + " bytes");
}
#endif

// On a mismatch the pending message is read to show why; otherwise it stays.
void expect_result(findings& f, const char* what, int got, int want) {
  // The if is needed: as an argument of expect, message(f) would run on success too and take the
  // pending message away from a later expect_message.
  if (got != want)
    f.expect(false, std::string(what) + ": result " + std::to_string(got) + ", expected " + std::to_string(want) +
                        " (message: " + message(f) + ")");
}
void expect_message(findings& f, const std::string& want) {
  std::string got = message(f);
  f.expect(got == want, "message \"" + got + "\", expected \"" + want + "\"");
}

#if !defined(_WIN64)
// Functions of both conventions, to show that the probe tells them apart.
int __cdecl cdecl_three(int a, int b, int c) { return a + b + c; }
int WINAPI stdcall_three(int a, int b, int c) { return a + b + c; }
#endif

// A string of the DLL's version resource, as Explorer's Details tab reads it.
std::string version_string(const std::vector<unsigned char>& info, const char* name) {
  struct translation {
    WORD language, codepage;
  }* t = nullptr;
  UINT size = 0;
  // The query function takes a non-const block. The pointers it returns point into info, which
  // must therefore outlive them; the result is copied into a string on return.
  void* block = const_cast<unsigned char*>(info.data());
  // The size test makes sure that a whole language and code page pair is there before both are
  // read.
  if (!VerQueryValueA(block, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &size) || size < sizeof *t)
    return "(no translation)";
  char path[80];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", t->language, t->codepage, name);
  char* value = nullptr;
  if (!VerQueryValueA(block, path, reinterpret_cast<void**>(&value), &size) || !value) return "(none)";
  return value;
}

// A SELECT that runs for many seconds unless a cancel ends it, on SQLite and
// on PostgreSQL, and a piece of the driver's line once it is cancelled.
const char* long_select = "SELECT pg_sleep(30)";
// The SQLSTATE that PostgreSQL gives a cancelled query, with the separator that follows it in the
// message line.
const char* cancelled_says = "57014: ";
void choose_long_select(const std::string& connection) {
  // A case-sensitive search of the connection text. A data source name that does not contain
  // SQLite3 keeps the PostgreSQL statement, even if SQLite stands behind it.
  if (connection.find("SQLite3") == std::string::npos) return;
  // MAX can give its one row only after the recursion has produced all 300000000 numbers, so the
  // time is spent before any row is ready.
  long_select =
      "SELECT MAX(x) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
      "WHERE x < 300000000) SELECT x FROM c)";
  cancelled_says = "interrupted";
}

// Runs the long SELECT on a thread of its own.
struct long_call {
  // The starting value marks a call that has not returned. The main thread reads the field only
  // after the thread has ended, so no lock is needed.
  int result = -99;
};
DWORD WINAPI run_long_select(void* p) {
  hv::bytes cmd = hv::large_char(long_select);
  hv::list none;
  // Called directly, without exec, so this thread does not touch the findings of the case; the
  // result travels back through the long_call.
  static_cast<long_call*>(p)->result = entry_x(cmd.data(), none.get(), none.get());
  return 0;
}

// One row of the table: the input variables of its INSERT and what FETCH
// must store into the output variables.
struct row_case {
  // The same row serves twice: the INSERT case passes these five as inputs, and the FETCH case
  // compares against the want fields below. The input kinds may differ between rows while the
  // output kinds stay the same.
  hv::bytes id, name, amount, ratio, note;
  int32_t want_id;
  const char* want_name;  // null: no value
  const char* want_amount;
  // Compared with ==, which works because 0.25, -1.5 and 0 are exact in binary and survive a REAL
  // column unchanged.
  double want_ratio;
  const char* want_note;  // null: no value
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wine_host CONNECTION\n");
    return 2;
  }
  const std::string connect = std::string("CONNECT STRING=") + argv[1];
  // Must come before the cancel case, whose thread reads the chosen statement from the globals.
  choose_long_select(argv[1]);

  // Declared outside the case because the version case and the final FreeLibrary need the handle
  // too.
  HMODULE dll = nullptr;
  run_case("LoadLibrary and GetProcAddress by the undecorated names", [&](findings& f) {
    dll = LoadLibraryA("zoltsql.dll");
    f.expect(dll != nullptr, "LoadLibrary failed, error " + std::to_string(GetLastError()));
    if (!dll) return;
    // The step through void* avoids the compiler's warning about a cast between unlike function
    // types.
    entry_x = reinterpret_cast<x_fn>(reinterpret_cast<void*>(GetProcAddress(dll, "zoltsqlx")));
    entry_m = reinterpret_cast<m_fn>(reinterpret_cast<void*>(GetProcAddress(dll, "zoltsqlm")));
    entry_c = reinterpret_cast<c_fn>(reinterpret_cast<void*>(GetProcAddress(dll, "zoltsqlc")));
    entry_i = reinterpret_cast<i_fn>(reinterpret_cast<void*>(GetProcAddress(dll, "zoltsqli")));
    f.expect(entry_x && entry_m && entry_c && entry_i, "an entry point is missing");
  });
  // Nothing after this point can run without the four pointers, so the host stops with a failing
  // exit code.
  if (!entry_x || !entry_m || !entry_c || !entry_i) {
    std::printf("%s: %d passed, %d failed\n", arch, passed, failed + 1);
    return 1;
  }

  run_case("the version resource: file version, product name", [&](findings& f) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(dll, path, sizeof path);
    // A result equal to the buffer size means the path was cut short, and a cut path would name
    // the wrong file.
    f.expect(n > 0 && n < sizeof path, "no file name of the DLL");
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    f.expect(size > 0, "no version resource, error " + std::to_string(GetLastError()));
    if (size == 0) return;
    std::vector<unsigned char> info(size);
    f.expect(GetFileVersionInfoA(path, 0, size, info.data()) != 0, "GetFileVersionInfo failed");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    f.expect(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixed_size) && fixed,
             "no fixed file information");
    if (fixed) {
      // Each half of the number holds two 16-bit parts. Version 1.2.3 would be 0x00010002 in the
      // upper half and 0x00030000 in the lower, with a fourth part of 0.
      const DWORD want_ms = DWORD(ZOLTSQL_VERSION_MAJOR) << 16 | ZOLTSQL_VERSION_MINOR;
      const DWORD want_ls = DWORD(ZOLTSQL_VERSION_PATCH) << 16;
      f.expect(fixed->dwFileVersionMS == want_ms && fixed->dwFileVersionLS == want_ls,
               "file version " + std::to_string(fixed->dwFileVersionMS >> 16) + "." +
                   std::to_string(fixed->dwFileVersionMS & 0xFFFF) + "." +
                   std::to_string(fixed->dwFileVersionLS >> 16));
    }
    const std::string version = version_string(info, "FileVersion");
    const std::string product = version_string(info, "ProductName");
    f.expect(version == ZOLTSQL_VERSION, "FileVersion \"" + version + "\"");
    f.expect(product == "zoltsql", "ProductName \"" + product + "\"");
  });

#if !defined(_WIN64)
  run_case("the stack probe tells cdecl from stdcall", [&](findings& f) {
    const uint32_t args[3] = {1, 2, 3};
    uint32_t result = 0;
    int left = stack_left_by_call(reinterpret_cast<const void*>(&cdecl_three), args, 3, &result);
    // Checks the probe itself before its verdicts are relied on: three words left make 12 bytes,
    // and the sum 1 + 2 + 3 = 6 shows that the arguments arrived and that EAX came back.
    f.expect(left == 12 && result == 6, "cdecl: left " + std::to_string(left));
    left = stack_left_by_call(reinterpret_cast<const void*>(&stdcall_three), args, 3, &result);
    f.expect(left == 0 && result == 6, "stdcall: left " + std::to_string(left));
  });

  run_case("entry points pop their own arguments", [&](findings& f) {
    hv::list none;
    // A null command reads as empty text: a local failure, no ODBC call.
    expect_result(f, "null command", exec(f, nullptr, none, none), ZOLTSQL_ERROR);
    expect_message(f, "[ZOLT]: Could not build command string: 2");
    // Reading the message clears it, so a second read finds an empty one.
    expect_message(f, "");
    close_entry(f);
  });

  run_case("calls through the header's WINAPI pointer types", [&](findings& f) {
    // The compiler emits these calls as a host's compiler would.  The stack
    // pointer is the same after each call sequence as before it only when the
    // callee pops what the pointer type says it pops.
    hv::bytes cmd = hv::small_char("SELECT 1");
    hv::list none;
    uint32_t sp[5];
    // Declared volatile and with a memory clobber, so the compiler keeps each reading in its place
    // between the calls.
    asm volatile("movl %%esp, %0" : "=m"(sp[0])::"memory");
    int r = entry_x(cmd.data(), none.get(), none.get());
    asm volatile("movl %%esp, %0" : "=m"(sp[1])::"memory");
    // The argument differs from the 0 used elsewhere, yet the pending message is expected all the
    // same.
    const char* text = entry_m(12345);
    asm volatile("movl %%esp, %0" : "=m"(sp[2])::"memory");
    entry_c();
    asm volatile("movl %%esp, %0" : "=m"(sp[3])::"memory");
    const int idle = entry_i();
    asm volatile("movl %%esp, %0" : "=m"(sp[4])::"memory");
    // The checks wait until all five readings are taken, so their own calls do not come between
    // two readings. The stack grows downwards, so bytes left behind make the later value smaller
    // and the difference positive.
    f.expect(sp[1] == sp[0], "zoltsqlx moved the stack pointer by " + std::to_string(int(sp[0] - sp[1])));
    f.expect(sp[2] == sp[1], "zoltsqlm moved the stack pointer by " + std::to_string(int(sp[1] - sp[2])));
    f.expect(sp[3] == sp[2], "zoltsqlc moved the stack pointer by " + std::to_string(int(sp[2] - sp[3])));
    f.expect(sp[4] == sp[3], "zoltsqli moved the stack pointer by " + std::to_string(int(sp[3] - sp[4])));
    f.expect(idle == ZOLTSQL_NO_DATA, "zoltsqli with nothing executing: " + std::to_string(idle));
    f.expect(r == ZOLTSQL_ERROR, "zoltsqlx result " + std::to_string(r));
    // The text is read only now, after zoltsqlc and zoltsqli have run, so this case also needs the
    // pointer to stay valid across both calls.
    f.expect(text && std::strcmp(text, "[ZOLT]: Attempt to select when not connected") == 0,
             std::string("message \"") + (text ? text : "(null)") + "\"");
  });
#endif

  run_case("CONNECT through odbc32, wait cursor put back", [&](findings& f) {
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    f.expect(cross != nullptr, "no cross cursor to compare with");
    // Sets a shape that differs from the arrow and the wait cursor, so that putting back some
    // default cursor would not pass for restoring the previous one.
    SetCursor(cross);
    int r = exec(f, connect);
    // The if keeps message(f) from running on success, as in expect_result.
    if (r != ZOLTSQL_SUCCESS && r != ZOLTSQL_SUCCESS_WITH_INFO)
      f.expect(false, "CONNECT result " + std::to_string(r) + ": " + message(f));
    f.expect(GetCursor() == cross, "the cursor showing before CONNECT was not put back");
    message(f);  // an informational diagnostic, if any, is not of interest
  });

  run_case("CREATE TABLE", [&](findings& f) {
    // A server may add a notice that there was no table to drop.
    int r = exec(f, "DROP TABLE IF EXISTS t");
    f.expect(r == ZOLTSQL_SUCCESS || r == ZOLTSQL_SUCCESS_WITH_INFO, "DROP result " + std::to_string(r));
    // Takes away a possible notice, so that it does not linger as the pending message.
    message(f);
    expect_result(f, "CREATE",
                  exec(f,
                       "CREATE TABLE t (id INTEGER, name VARCHAR(20), amount NUMERIC(8,2), "
                       "ratio REAL, note TEXT)"),
                  ZOLTSQL_SUCCESS);
  });

  // Lives in main because two cases use it. The second row sends its id as the blank-padded
  // numeric "  2" and its name as a literal, yet must come back as the integer 2 and the text
  // Beta.
  row_case rows[] = {
      {hv::integer(1), hv::small_char("Alpha", 12), hv::numeric("12.50"), hv::float_var(0.25, 3, 2),
       hv::large_char("first row"), 1, "Alpha", "  12.50", 0.25, "first row"},
      {hv::numeric("  2"), hv::literal("Beta"), hv::numeric("-3.75"), hv::float_var(-1.5, 4, 1),
       hv::small_char("second"), 2, "Beta", "  -3.75", -1.5, "second"},
  };

  run_case("INSERT with markers from every input kind", [&](findings& f) {
    for (row_case& row : rows) {
      // The order of the list gives the marker numbers: the id is :1 and the note is :5.
      hv::list in{&row.id, &row.name, &row.amount, &row.ratio, &row.note};
      hv::list none;
      expect_result(f, "INSERT",
                    exec(f, "INSERT INTO t (id, name, amount, ratio, note) VALUES (:1, ':2', :3, :4, ':5')", in, none),
                    ZOLTSQL_SUCCESS);
    }
    // A row of nulls but its id.
    expect_result(f, "INSERT nulls", exec(f, "INSERT INTO t (id) VALUES (3)"), ZOLTSQL_SUCCESS);
  });

  run_case("SELECT with an OPTIONS clause on a named cursor", [&](findings& f) {
    // The cursor c1 stays open for the next case. The id is selected a second time to provide a
    // sixth column, which the FETCH aims at a literal.
    expect_result(f, "SELECT",
                  exec(f,
                       "SELECT OPTIONS (LOCK=READONLY, SCROLL=FORWARD) id, name, amount, ratio, note, id "
                       "FROM t ORDER BY id USING c1"),
                  ZOLTSQL_SUCCESS);
  });

  run_case("FETCH into every variable kind, then the end of the rows", [&](findings& f) {
    // The outputs start with values that no row expects, such as -7 here and 99.0 for the float,
    // so a FETCH that stores nothing is noticed.
    hv::bytes id = hv::integer(-7, 0x5A);
    hv::bytes name = hv::small_char_null(8);
    // Seven places with two decimals: 12.50 comes back as "  12.50", with two leading blanks.
    hv::bytes amount = hv::numeric_layout(7, 2);
    hv::bytes ratio = hv::float_var(99.0, 6, 3);
    hv::bytes note = hv::large_char("", 40, 1, '#');
    hv::bytes literal = hv::literal("keep");
    // A literal among the outputs must be left alone; the copy allows a byte-for-byte comparison
    // after each row.
    const hv::bytes literal_before = literal;
    // The first two bytes of a float variable describe its form; the stored value begins after
    // them, at offset 2.
    const unsigned char ratio_form[2] = {ratio[0], ratio[1]};
    hv::list out{&id, &name, &amount, &ratio, &note, &literal};
    hv::list none;

    // What a row of nulls must give: no value for the two character kinds, zero in the variable's
    // own layout for the numeric, and 0 for the float. The input fields are not used here, so they
    // stay empty.
    row_case nulls{{}, {}, {}, {}, {}, 3, nullptr, "    .00", 0.0, nullptr};
    const row_case* want[] = {&rows[0], &rows[1], &nulls};
    for (const row_case* w : want) {
      const std::string row = "row " + std::to_string(w->want_id) + ": ";
      expect_result(f, "FETCH NEXT", exec(f, "FETCH NEXT USING c1", none, out), ZOLTSQL_SUCCESS);
      f.expect(hv::read_integer(id.data()) == w->want_id,
               row + "integer " + std::to_string(hv::read_integer(id.data())));
      f.expect(id[1] == 0x5A, row + "the integer's reserved byte changed");
      auto n = hv::read_small_char(name.data());
      // When no value is wanted the variable must hold none; an empty string would not do.
      f.expect(w->want_name ? (n && *n == w->want_name) : !n, row + "small character \"" + n.value_or("(none)") + "\"");
      f.expect(hv::read_numeric(amount.data()) == w->want_amount,
               row + "numeric \"" + hv::read_numeric(amount.data()) + "\"");
      f.expect(hv::read_float(ratio.data()) == w->want_ratio,
               row + "float " + std::to_string(hv::read_float(ratio.data())));
      f.expect(ratio[0] == ratio_form[0] && ratio[1] == ratio_form[1], row + "the float's form changed");
      auto l = hv::read_large_char(note.data());
      f.expect(w->want_note ? (l && *l == w->want_note) : !l, row + "large character \"" + l.value_or("(none)") + "\"");
      f.expect(literal == literal_before, row + "the literal was written");
    }
    // By now the three rows are used up, so this FETCH, which names no direction, must report the
    // end.
    expect_result(f, "FETCH past the last row", exec(f, "FETCH USING c1", none, out), ZOLTSQL_NO_DATA);
    expect_result(f, "CLOSE", exec(f, "CLOSE c1"), ZOLTSQL_SUCCESS);
  });

  run_case("a scrolling cursor: FETCH LAST, FIRST, ABSOLUTE, RELATIVE, PRIOR", [&](findings& f) {
    // The driver may run a keyset request as a static cursor and say so
    // with SQL_SUCCESS_WITH_INFO.
    int r = exec(f, "SELECT OPTIONS (SCROLL=KEYSET) id FROM t ORDER BY id USING c2");
    f.expect(r == ZOLTSQL_SUCCESS || r == ZOLTSQL_SUCCESS_WITH_INFO, "SELECT result " + std::to_string(r));
    message(f);
    hv::bytes id = hv::integer(0);
    hv::list out{&id};
    hv::list none;
    // The order matters, since RELATIVE and PRIOR start from the row reached before: ABSOLUTE 2,
    // then RELATIVE 1 gives 3, then PRIOR gives 2. ABSOLUTE 4 lies beyond the three rows and must
    // leave the variable at -1.
    const struct {
      const char* command;
      int result;
      int32_t id;
    } moves[] = {
        {"FETCH LAST USING c2", ZOLTSQL_SUCCESS, 3},       {"FETCH FIRST USING c2", ZOLTSQL_SUCCESS, 1},
        {"FETCH ABSOLUTE 2 USING c2", ZOLTSQL_SUCCESS, 2}, {"FETCH RELATIVE 1 USING c2", ZOLTSQL_SUCCESS, 3},
        {"FETCH PRIOR USING c2", ZOLTSQL_SUCCESS, 2},      {"FETCH ABSOLUTE 4 USING c2", ZOLTSQL_NO_DATA, -1},
    };
    for (const auto& m : moves) {
      // Resets the value, which follows the type byte and the reserved byte, so that an id left
      // over from the previous move cannot pass for a fresh one.
      hv::put32(&id[2], uint32_t(-1));
      expect_result(f, m.command, exec(f, m.command, none, out), m.result);
      f.expect(hv::read_integer(id.data()) == m.id,
               std::string(m.command) + ": id " + std::to_string(hv::read_integer(id.data())));
    }
    expect_result(f, "CLOSE", exec(f, "CLOSE c2"), ZOLTSQL_SUCCESS);
  });

  run_case("hexadecimal floats store the Linux library's bits", [&](findings& f) {
    // Each text a column of one row, fetched into a float variable.
    std::string select = "SELECT ";
    // The pointer comparison recognises the first entry, which takes no comma before it. The cast
    // hands each text over as characters, so turning it into a float is left to the fetching side.
    for (const hex_floats::hex_case& c : hex_floats::cases)
      select += std::string(&c == hex_floats::cases ? "" : ", ") + "CAST('" + c.text + "' AS VARCHAR(40))";
    expect_result(f, "SELECT", exec(f, select + " USING hex"), ZOLTSQL_SUCCESS);
    std::vector<hv::bytes> values;
    for (size_t i = 0; i < std::size(hex_floats::cases); ++i) values.push_back(hv::float_var(-99.0, 9, 3));
    hv::list out;
    // The list is built by hand because its length follows the table. The addresses are taken only
    // after values has its final size, and a null pointer ends the list.
    out.ptrs.clear();
    for (hv::bytes& v : values) out.ptrs.push_back(v.data());
    out.ptrs.push_back(nullptr);
    hv::list none;
    expect_result(f, "FETCH", exec(f, "FETCH USING hex", none, out), ZOLTSQL_SUCCESS);
    for (size_t i = 0; i < values.size(); ++i) {
      // Comparing bits instead of doubles tells -0 from 0, which == would treat as equal:
      // "-0x1p-1080" must give 0x8000000000000000.
      const uint64_t got = hv::get64(&values[i][2]);
      char line[120];
      std::snprintf(line, sizeof line, "\"%s\": bits %016llx, the Linux library's %016llx", hex_floats::cases[i].text,
                    static_cast<unsigned long long>(got), static_cast<unsigned long long>(hex_floats::cases[i].bits));
      f.expect(got == hex_floats::cases[i].bits, line);
    }
    expect_result(f, "CLOSE", exec(f, "CLOSE hex"), ZOLTSQL_SUCCESS);
  });

  run_case("a failing statement and the zoltsqlm line", [&](findings& f) {
    expect_result(f, "INSERT into a missing table", exec(f, "INSERT INTO no_such_table VALUES (1)"), ZOLTSQL_ERROR);
    std::string line = message(f);
    // SQLSTATE, ": ", the driver's message, and ": (#n)" for a native error.
    f.expect(line.size() > 7 && line.compare(5, 2, ": ") == 0 && line.find("no_such_table") != std::string::npos,
             "line \"" + line + "\"");
    expect_message(f, "");
  });

  run_case("zoltsqli from a second thread cancels a long statement", [&](findings& f) {
    expect_result(f, "zoltsqli while idle", entry_i(), ZOLTSQL_NO_DATA);
    long_call call;
    HANDLE thread = CreateThread(nullptr, 0, run_long_select, &call, 0, nullptr);
    f.expect(thread != nullptr, "no thread");
    if (!thread) return;
    // Gives the thread time to get into the statement; a zoltsqli sent while nothing is executing
    // reports ZOLTSQL_NO_DATA and cancels nothing.
    Sleep(500);
    const DWORD sent = GetTickCount();
    const int cancelled = entry_i();
    const DWORD waited = WaitForSingleObject(thread, 10000);
    // Unsigned subtraction gives the right span even if the tick counter wraps in between.
    const DWORD took = GetTickCount() - sent;
    // The thread still writes to call, which lives in this stack frame, so the case must not
    // return before the thread has ended, however long that takes.
    if (waited != WAIT_OBJECT_0) WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    std::printf("     cancel: zoltsqli %d, zoltsqlx %d after %lu ms\n", cancelled, call.result,
                static_cast<unsigned long>(took));
    expect_result(f, "zoltsqli", cancelled, ZOLTSQL_SUCCESS);
    f.expect(waited == WAIT_OBJECT_0, "the statement ran on for 10 s after the cancel");
    expect_result(f, "the cancelled SELECT", call.result, ZOLTSQL_ERROR);
    const std::string line = message(f);
    f.expect(line.find(cancelled_says) != std::string::npos, "message \"" + line + "\"");
    expect_result(f, "zoltsqli afterwards", entry_i(), ZOLTSQL_NO_DATA);
    // The cancel must end one statement only and leave the connection fit for the next.
    expect_result(f, "the next SELECT", exec(f, "SELECT id FROM t"), ZOLTSQL_SUCCESS);
  });

  run_case("DISCONNECT, then commands are refused", [&](findings& f) {
    expect_result(f, "DISCONNECT", exec(f, "DISCONNECT"), ZOLTSQL_SUCCESS);
    expect_result(f, "SELECT", exec(f, "SELECT id FROM t"), ZOLTSQL_ERROR);
    // The [ZOLT] prefix in place of an SQLSTATE shows that the refusal comes from the DLL's own
    // check.
    expect_message(f, "[ZOLT]: Attempt to select when not connected");
  });

  run_case("reconnect: the rows were stored in the database file", [&](findings& f) {
    int r = exec(f, connect);
    f.expect(r == ZOLTSQL_SUCCESS || r == ZOLTSQL_SUCCESS_WITH_INFO, "CONNECT result " + std::to_string(r));
    message(f);
    hv::bytes count = hv::integer(0);
    hv::list out{&count};
    hv::list none;
    expect_result(f, "SELECT", exec(f, "SELECT COUNT(*) FROM t"), ZOLTSQL_SUCCESS);
    expect_result(f, "FETCH", exec(f, "FETCH", none, out), ZOLTSQL_SUCCESS);
    // Two rows came from the table of inputs and one from the INSERT of nulls.
    f.expect(hv::read_integer(count.data()) == 3, "count " + std::to_string(hv::read_integer(count.data())));
  });

  run_case("zoltsqlc closes the connection, and twice is harmless", [&](findings& f) {
    close_entry(f);
    // A refused COMMIT is the evidence that the connection is gone, since zoltsqlc itself returns
    // nothing to check.
    expect_result(f, "COMMIT", exec(f, "COMMIT"), ZOLTSQL_ERROR);
    expect_message(f, "[ZOLT]: Attempt to commit when not connected");
    close_entry(f);
  });

  // The entry pointers are invalid from here on, so this must stay after the last case.
  FreeLibrary(dll);
  std::printf("%s: %d passed, %d failed\n", arch, passed, failed);
  return failed == 0 ? 0 : 1;
}
