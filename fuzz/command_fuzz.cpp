// Fuzz target for zoltsqlx over the fake driver manager.  Each input is a
// short session: steps that script the driver manager's results, queue
// result sets (any SQL type and precision, cells longer than any buffer,
// NULLs), force length indicators (SQL_NO_TOTAL, lengths past the buffer),
// and run commands whose command variable, input list and output list are
// variables of any kind with any header.  Every variable is a heap block of
// exactly its own extent, so AddressSanitizer reports a byte touched past
// it; the checks below add what the library promises about the bytes it may
// change and the text zoltsqlm hands out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command/command.h"
#include "datasource/datasource.h"
#include "datasource/odbc_functions.h"
#include "fake/fake_odbc.h"
#include "fuzz/layout.h"
#include "hostvar/fields.h"
#include "zoltsql.h"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}
void check(bool ok, const char* what) {
  if (!ok) finding(what);
}

// The functions the library calls, any of which a step may script.
const char* const functions[] = {
#define FUZZ_LISTED(name, role) #name,
    ZOLTSQL_ODBC_FUNCTIONS(FUZZ_LISTED)
#undef FUZZ_LISTED
};
constexpr size_t function_count = sizeof functions / sizeof functions[0];
constexpr SQLRETURN results[] = {SQL_ERROR,   SQL_INVALID_HANDLE,  SQL_SUCCESS_WITH_INFO, SQL_NO_DATA,
                                 SQL_SUCCESS, SQL_STILL_EXECUTING, SQL_NEED_DATA,         42};
constexpr SQLSMALLINT sql_types[] = {SQL_CHAR,    SQL_VARCHAR,   SQL_LONGVARCHAR, SQL_FLOAT,     SQL_REAL,
                                     SQL_DOUBLE,  SQL_TIMESTAMP, SQL_BINARY,      SQL_VARBINARY, SQL_LONGVARBINARY,
                                     SQL_NUMERIC, SQL_INTEGER,   SQL_BIGINT,      SQL_BIT,       -150,
                                     SQL_WVARCHAR};
constexpr SQLLEN indicators[] = {SQL_NO_TOTAL, SQL_NULL_DATA, -5, 0, 1, 65534, 65535, 65536, 1 << 30, SQLLEN(1) << 40};
constexpr uint32_t max_cell = 70000;

bool frees_scripted;  // a release was made to fail: the fake may keep handles

std::unique_ptr<fuzz::variable> any_variable(fuzz::stream& in) {
  auto v = std::make_unique<fuzz::variable>();
  v->build(in);
  return v;
}

// A command as text in a large character variable, or a variable of any kind.
std::unique_ptr<fuzz::variable> command_variable(fuzz::stream& in) {
  if (in.byte() & 1) return any_variable(in);
  uint32_t length = in.u16() % 10300;
  auto v = std::make_unique<fuzz::variable>();
  v->size = 7 + length;
  v->bytes = static_cast<unsigned char*>(std::malloc(v->size));
  v->bytes[0] = hostvar::large_char;
  v->bytes[1] = 1, v->bytes[2] = 0;
  v->bytes[3] = static_cast<unsigned char>(length), v->bytes[4] = static_cast<unsigned char>(length >> 8);
  v->bytes[5] = v->bytes[3], v->bytes[6] = v->bytes[4];
  // Short texts from the input; long ones by repeating what the input gives.
  size_t from_input = in.left() < length ? in.left() : length;
  in.take(v->bytes + 7, from_input);
  for (size_t i = from_input; i < length; ++i) v->bytes[7 + i] = from_input ? v->bytes[7 + i % from_input] : ' ';
  return v;
}

void queue_result_set(fuzz::stream& in) {
  std::vector<fake::column> columns(in.byte() % 9);
  for (fake::column& c : columns) {
    c.type = sql_types[in.byte() % (sizeof sql_types / sizeof sql_types[0])];
    uint32_t p = in.u32();
    c.precision = (p & 0x80000000u) ? SQLULEN(p) << 8 : SQLULEN(p % 300);  // huge or ordinary
    uint32_t o = in.u32();
    // Octet lengths huge, negative or ordinary.
    c.octet_length = (o & 0x80000000u) ? SQLLEN(o) << 24 : SQLLEN(o % 1300) - 10;
  }
  std::vector<fake::row> rows(in.byte() % 5);
  for (fake::row& r : rows) {
    for (size_t k = 0; k < columns.size(); ++k) {
      uint32_t length_code = in.u16();
      if (length_code == 0xFFFF) {
        r.push_back(std::nullopt);
        continue;
      }
      uint32_t length = (length_code & 0x8000) ? (length_code & 0x7FFF) * 3u % (max_cell + 1) : length_code % 40;
      std::string cell(length, '\0');
      size_t from_input = in.left() < length ? in.left() : length;
      in.take(reinterpret_cast<unsigned char*>(cell.data()), from_input);
      for (size_t i = from_input; i < length; ++i) cell[i] = from_input ? cell[i % from_input] : '7';
      r.push_back(std::move(cell));
    }
  }
  fake::result_set(std::move(columns), std::move(rows), in.byte() & 1);
}

// The bytes of an output variable that no store may change.
bool frozen_intact(const unsigned char* before, const unsigned char* after, size_t size) {
  using namespace hostvar;
  unsigned char t = before[0];
  if (t <= small_char_last) return after[2] == before[2];
  if (t <= numeric_last) return after[0] == t;
  if (t == large_char)
    return after[0] == t && after[large_capacity_at] == before[large_capacity_at] &&
           after[large_capacity_at + 1] == before[large_capacity_at + 1];
  if (t >= float_first && t <= float_last) return after[0] == t && after[1] == before[1];
  if (t == integer) return after[0] == t && after[1] == before[1];
  return std::memcmp(before, after, size) == 0;  // literal, unknown kind
}

void run_command(fuzz::stream& in) {
  auto command = command_variable(in);
  std::vector<std::unique_ptr<fuzz::variable>> inputs, outputs;
  for (int n = in.byte() % 5; n > 0; --n) inputs.push_back(any_variable(in));
  for (int n = in.byte() % 7; n > 0; --n) outputs.push_back(any_variable(in));
  std::vector<unsigned char*> input_list, output_list;
  for (auto& v : inputs) input_list.push_back(v->bytes);
  for (auto& v : outputs) output_list.push_back(v->bytes);
  input_list.push_back(nullptr);
  output_list.push_back(nullptr);

  std::vector<unsigned char> command_before(command->bytes, command->bytes + command->size);
  std::vector<std::vector<unsigned char>> inputs_before, outputs_before;
  for (auto& v : inputs) inputs_before.emplace_back(v->bytes, v->bytes + v->size);
  for (auto& v : outputs) outputs_before.emplace_back(v->bytes, v->bytes + v->size);

  uint8_t how = in.byte();
  unsigned char* command_ptr = (how & 3) == 3 ? nullptr : command->bytes;
  unsigned char** input_ptr = (how & 4) && inputs.empty() ? nullptr : input_list.data();
  unsigned char** output_ptr = (how & 8) && outputs.empty() ? nullptr : output_list.data();
  zoltsqlx(command_ptr, input_ptr, output_ptr);

  check(std::memcmp(command_before.data(), command->bytes, command->size) == 0, "the command variable was written");
  for (size_t k = 0; k < inputs.size(); ++k)
    check(std::memcmp(inputs_before[k].data(), inputs[k]->bytes, inputs[k]->size) == 0, "an input was written");
  for (size_t k = 0; k < outputs.size(); ++k)
    check(frozen_intact(outputs_before[k].data(), outputs[k]->bytes, outputs[k]->size),
          "a store changed bytes it never writes");

  for (int k = 0; k < 2; ++k) {
    const char* m = zoltsqlm(k);
    check(m != nullptr, "zoltsqlm gave a null pointer");
    check(std::memchr(m, '\0', command_capacity + 1) != nullptr, "zoltsqlm's text has no end");
  }
}

// Back to a freshly loaded library and an empty fake: every slot released,
// the connection closed, no message left.
void reset_session() {
  zoltsqlc();
  if (!frees_scripted) check(fake::live_handles() == 0, "an ODBC handle was left allocated");
  module_reset();
  fake::reset();
  frees_scripted = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::stream in{data, size};
  fake::reset();
  // The first byte: bit 0 connects; bit 1 lets the driver give a bound
  // value again (SQLGetData, also in a block), so that a cut value is read
  // again; bit 2 makes it cut values without a warning.
  const uint8_t first = in.byte();
  if (first & 2) fake::getdata_extensions(SQL_GD_BOUND | SQL_GD_BLOCK | SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER);
  if (first & 4) fake::cuts_unreported();
  if (first & 1) {
    static unsigned char connect[] = {hostvar::literal_a,
                                      18,
                                      'C',
                                      'O',
                                      'N',
                                      'N',
                                      'E',
                                      'C',
                                      'T',
                                      ' ',
                                      'S',
                                      'T',
                                      'R',
                                      'I',
                                      'N',
                                      'G',
                                      '=',
                                      'D',
                                      'S',
                                      'N'};
    unsigned char* none[1] = {nullptr};
    zoltsqlx(connect, none, none);
  }
  for (int step = 0; step < 12 && in.left() > 0; ++step) {
    switch (in.byte() % 5) {
      case 0: {
        const char* function = functions[in.byte() % function_count];
        SQLRETURN result = results[in.byte() % (sizeof results / sizeof results[0])];
        if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO &&
            (!std::strcmp(function, "SQLFreeStmt") || !std::strcmp(function, "SQLFreeConnect") ||
             !std::strcmp(function, "SQLFreeEnv") || !std::strcmp(function, "SQLDisconnect")))
          frees_scripted = true;
        uint8_t native = in.byte();
        fake::script(function, result, (native & 1) ? nullptr : "S1000", "scripted", SQLINTEGER(native) - 128);
        break;
      }
      case 1:
        queue_result_set(in);
        break;
      case 2:
        fake::force_indicator(static_cast<SQLUSMALLINT>(1 + in.byte() % 8),
                              indicators[in.byte() % (sizeof indicators / sizeof indicators[0])]);
        break;
      case 3:
      default:
        run_command(in);
        break;
      case 4:
        zoltsqlc();
        break;
    }
  }
  reset_session();
  return 0;
}
