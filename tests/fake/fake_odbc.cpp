// The fake driver manager: the ODBC functions the library calls, over a call
// log, a script of results and a small model of handles and result sets.
#include "fake_odbc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

#include "datasource/odbc_functions.h"

namespace fake {
namespace {

// The exported ODBC functions run against one shared state object. Except for SQLError, each
// starts a recorder that logs the call, clears the pending diagnostics and takes the next scripted
// result, then checks its handle, updates the model and ends in finish() or invalid(). The helpers
// in namespace fake are the test's side: they queue results, scripts and actions beforehand and
// read the log afterwards. An execution gives its statement a result, fetch() moves over it and
// write_row() copies values into the bound buffers. reset() discards the whole state, so a test
// sets its scripts and results after it.
enum class kind { environment, connection, statement };

// Serves both result columns and parameters. The length is also the distance between two elements
// of a bound array: with length 11, element 2 starts at byte 22.
struct binding {
  SQLSMALLINT type;
  SQLPOINTER buffer;
  SQLLEN length;
  SQLLEN* indicator;
};

// A value is an optional string, where no string means SQL NULL. Numbers are held as text too and
// converted when they are written to an integer buffer.
struct result {
  std::vector<column> columns;
  std::vector<row> rows;
};

// One struct stands for the three kinds of handle, and lookup() checks the kind before a caller
// touches the fields. The states live in a std::map, so a pointer to one stays valid while other
// handles come and go, until its own entry is erased.
struct handle_state {
  kind what = kind::environment;
  // The handle this one was allocated from, null for an environment. has_children() and
  // drop_children() find dependants by comparing it, as a parent keeps no list.
  void* parent = nullptr;
  bool connected = false;   // connection
  // Set by a successful SQLExecDirect or SQLExecute even when the result has no columns. While it
  // is set, preparing or executing again is refused with 24000. SQL_CLOSE and SQLMoreResults clear
  // it, as does an SQLCancel that finds nothing executing.
  bool has_result = false;  // statement: executed, result set open
  bool executing = false;   // statement: inside SQLExecDirect
  bool cancelled = false;   // statement: SQLCancel reached it while executing
  bool prepared = false;    // statement: SQLPrepare succeeded
  result rows;
  long position = 0;               // 1..n on a row, 0 before the first, n + 1 after the last
  long rowset_first = 0;           // the row the last fetch arrived at first: row 1 of its rowset
  long getdata_row = 0;            // the row SQLGetData reads (SQLSetPos moves it within the rowset)
  // Kept apart from array_size because the two fetch calls take their row count from different
  // options. SQLSetStmtOption stores a 0 as 1 in both.
  SQLULEN rowset_size = 1;         // SQL_ROWSET_SIZE: rows of an SQLExtendedFetch
  SQLULEN array_size = 1;          // SQL_ATTR_ROW_ARRAY_SIZE: rows of an SQLFetch
  SQLUSMALLINT* status = nullptr;  // SQL_ATTR_ROW_STATUS_PTR
  SQLULEN* fetched = nullptr;      // SQL_ATTR_ROWS_FETCHED_PTR
  // Keyed by column number from 1. Closing the cursor leaves the entries in place, so a statement
  // can be executed again without binding anew.
  std::map<SQLUSMALLINT, binding> bindings;
  // Keyed by parameter number; the ascending order of the map is what puts the texts logged by
  // SQLExecute in parameter order.
  std::map<SQLUSMALLINT, binding> parameters;  // SQLBindParameter
  SQLULEN paramset = 1;                        // SQLParamOptions, SQL_ATTR_PARAMSET_SIZE
  SQLULEN* processed = nullptr;                // SQLParamOptions, SQL_ATTR_PARAMS_PROCESSED_PTR
};

// has_diagnostic records whether script() was given an sqlstate at all, since the strings here
// cannot tell a null pointer from an empty text.
struct scripted {
  SQLRETURN result;
  bool has_diagnostic;
  std::string sqlstate, message;
  SQLINTEGER native;
};

struct diagnostic {
  std::string sqlstate, message;
  SQLINTEGER native;
};

// Everything a test can set or observe, apart from the two atomics further down. reset() assigns a
// fresh object, so a field added here needs its starting value as an initializer.
struct state {
  std::vector<call> log;
  // One queue for each function name. A call takes the front entry, and once the queue is empty
  // the function behaves as the model alone decides.
  std::map<std::string, std::deque<scripted>> scripts;
  std::map<std::string, std::deque<std::function<void()>>> actions;
  std::map<void*, handle_state> handles;
  // Handles are numbered 0x1000, 0x1010, 0x1020 and so on, without reuse before a reset. A handle
  // that was dropped therefore stays unknown and shows up as an invalid call.
  uintptr_t next_handle = 0x1000;
  // Results used once each, in order. They go before the standing result, which is copied for each
  // execution that finds this queue empty.
  std::deque<result> queued;
  std::optional<result> standing;
  std::map<SQLUSMALLINT, SQLLEN> forced;
  // Keyed by the position in the whole result, counted from 1, not by the place in a rowset.
  // Entries are not consumed, so the row fails again each time a fetch arrives at it.
  std::map<long, diagnostic> failing_rows;
  fake::failed_block failed_block = fake::failed_block::counted;
  std::string completed;
  std::string driver_name = "fake_odbc.so";
  SQLLEN rows_affected = 0;
  std::string dbms_name;
  std::map<SQLINTEGER, SQLINTEGER> connect_attributes;  // what SQLGetConnectAttr knows
  std::optional<SQLUINTEGER> getdata_extensions;        // SQL_GETDATA_EXTENSIONS; refused while unset
  bool cuts_unreported = false;                         // cuts_unreported()
  SQLSMALLINT parameters = 0;                           // what SQLNumParams reports of a prepared statement
  bool cancel_success = false;                          // cancel_model()
  bool cancel_late = false;
  bool cancel_connection_wide = false;
  std::deque<diagnostic> pending;  // what SQLError hands out, first first
  int invalid_calls = 0;
};

// The functions the library calls.  A name given to script() or calls_of(),
// or a function of this file, that is not among them is a mistake of the
// test or of the list: it stops the test at once rather than scripting a
// call that never comes.
constexpr const char* library_functions[] = {
#define FAKE_LISTED(name, role) #name,
    ZOLTSQL_ODBC_FUNCTIONS(FAKE_LISTED)
#undef FAKE_LISTED
};

// Returns the caller's own pointer when the name is in the list and ends the process otherwise, so
// the result can be used directly as a key or a logged name.
const char* listed(const char* function) {
  for (const char* f : library_functions)
    if (std::strcmp(f, function) == 0) return function;
  std::fprintf(stderr, "fake ODBC: %s is not a function the library calls (datasource/odbc_functions.h)\n", function);
  std::abort();
}

state& st() {
  static state s;
  return s;
}

// One call in progress: logs itself, consumes the script, sets the pending
// diagnostic from the result it finishes with.
struct recorder {
  // An index rather than a reference: an action run by meanwhile() may make ODBC calls of its own,
  // and these append to the log and can move its elements.
  size_t index;
  std::optional<scripted> script;

  // Pending diagnostics are dropped here because they belong to the previous call. The script
  // entry is taken before any handle check, so a call that ends in invalid() uses one up as well.
  // The logged result stays SQL_SUCCESS until finish() or invalid() replaces it.
  explicit recorder(const char* function, std::vector<long long> args = {}) : index(st().log.size()) {
    st().log.push_back(call{listed(function), std::move(args), {}, {}, SQL_SUCCESS});
    st().pending.clear();
    auto found = st().scripts.find(function);
    if (found != st().scripts.end() && !found->second.empty()) {
      script = found->second.front();
      found->second.pop_front();
    }
  }
  // Runs what the test does while the driver is inside this call.
  void meanwhile() {
    auto found = st().actions.find(st().log[index].function);
    if (found == st().actions.end() || found->second.empty()) return;
    // The action leaves the queue before it runs. It can then call the same function or queue more
    // actions without starting itself again.
    std::function<void()> action = std::move(found->second.front());
    found->second.pop_front();
    action();
  }
  // Looks the entry up afresh each time. Do not hold the reference across meanwhile(), which may
  // let the log grow.
  call& entry() { return st().log[index]; }
  // True when the script lets the call do its work.
  bool proceed() const { return !script || script->result == SQL_SUCCESS || script->result == SQL_SUCCESS_WITH_INFO; }
  // The first text of a call is kept in both places, later ones only in texts. A test of a call
  // with one text can read text and ignore the list.
  void text(std::string t) {
    if (entry().texts.empty()) entry().text = t;
    entry().texts.push_back(std::move(t));
  }
  // Finishes with the scripted result, unless the script let the call work
  // and the work itself did not succeed (no row, a cut value): then with
  // what the work gave, and its diagnostic (sqlstate null: none).
  SQLRETURN finish(SQLRETURN natural, const char* sqlstate = nullptr, const char* message = nullptr) {
    // Examples: a scripted SQL_ERROR replaces a natural SQL_SUCCESS or SQL_ERROR. A scripted
    // SQL_SUCCESS_WITH_INFO replaces a natural SQL_SUCCESS, but a natural SQL_NO_DATA stands
    // against it, because the call was let through and found no row.
    SQLRETURN r = natural;
    if (script && !(proceed() && natural != SQL_SUCCESS)) {
      r = script->result;
      // A scripted SQL_SUCCESS leaves no diagnostic behind even if the script carried one.
      if (script->has_diagnostic && r != SQL_SUCCESS)
        st().pending = {diagnostic{script->sqlstate, script->message, script->native}};
    } else if (sqlstate != nullptr) {
      st().pending = {diagnostic{sqlstate, message, 0}};
    }
    entry().result = r;
    return r;
  }
  // A wrong handle overrides whatever the script holds for this call. No diagnostic is set; the
  // counter lets a test assert that no such call was made.
  SQLRETURN invalid() {
    ++st().invalid_calls;
    entry().result = SQL_INVALID_HANDLE;
    return SQL_INVALID_HANDLE;
  }
};

long long num(const void* p) { return static_cast<long long>(reinterpret_cast<uintptr_t>(p)); }

// Null for a handle that was never issued, was dropped or is of another kind. A null handle falls
// out the same way, since numbering starts above zero.
handle_state* lookup(void* h, kind what) {
  auto found = st().handles.find(h);
  if (found == st().handles.end() || found->second.what != what) return nullptr;
  return &found->second;
}

// The handle is a number dressed as a pointer and serves only as a map key. It points at no memory
// and must not be dereferenced.
void* allocate(kind what, void* parent) {
  void* h = reinterpret_cast<void*>(st().next_handle);
  st().next_handle += 0x10;
  handle_state state;
  state.what = what;
  state.parent = parent;
  st().handles.emplace(h, std::move(state));
  return h;
}

bool has_children(void* h) {
  for (auto& [key, value] : st().handles)
    if (value.parent == h) return true;
  return false;
}

// Removes direct children only, which is enough for a connection because statements have none.
// erase() returns the next iterator, so the loop advances by hand only when it keeps an entry.
void drop_children(void* h) {
  for (auto it = st().handles.begin(); it != st().handles.end();) {
    if (it->second.parent == h)
      it = st().handles.erase(it);
    else
      ++it;
  }
}

std::string text_of(const SQLCHAR* p, long long length) {
  if (p == nullptr) return {};
  // This test has to come before the one for negative lengths: SQL_NTS is itself negative and
  // means that the text ends at its NUL.
  if (length == SQL_NTS) return reinterpret_cast<const char*>(p);
  if (length < 0) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
}

// Writes the current row into element k of the bound (column-wise) arrays;
// true when a value was cut.
bool write_row(handle_state& s, size_t k = 0) {
  // Positions count from 1, hence the minus one. The caller must have had true from move(),
  // otherwise there is no row at this index.
  const row& r = s.rows.rows[static_cast<size_t>(s.position - 1)];
  bool cut = false;
  for (auto& [number, whole] : s.bindings) {
    // The offsets are applied to a copy, so that the statement's binding still names element 0 for
    // the next row. With length 8 and k = 2 the value goes to byte 16 of the array and its
    // indicator to element 2.
    binding b = whole;
    if (b.buffer != nullptr) b.buffer = static_cast<char*>(b.buffer) + k * static_cast<size_t>(b.length);
    if (b.indicator != nullptr) b.indicator += k;
    // A binding to a column the row does not have is skipped: neither its buffer nor its indicator
    // is written.
    if (number == 0 || number > r.size()) continue;
    const std::optional<std::string>& value = r[number - 1];
    SQLLEN indicator;
    if (!value) {
      indicator = SQL_NULL_DATA;
    } else {
      // The indicator holds the full length even when the buffer takes less. With "abcdef" and a
      // buffer of 4, "abc" and a NUL are written, the indicator becomes 6 and the row counts as
      // cut.
      indicator = static_cast<SQLLEN>(value->size());
      if (b.type == SQL_C_SLONG) {
        indicator = static_cast<SQLLEN>(sizeof(SQLINTEGER));
        if (b.buffer != nullptr)
          *static_cast<SQLINTEGER*>(b.buffer) = static_cast<SQLINTEGER>(std::strtol(value->c_str(), nullptr, 10));
      } else if (b.buffer != nullptr && b.length > 0) {
        size_t room = static_cast<size_t>(b.length - 1);
        size_t n = value->size() < room ? value->size() : room;
        std::memcpy(b.buffer, value->data(), n);
        static_cast<char*>(b.buffer)[n] = '\0';
        if (n < value->size()) cut = true;
      }
    }
    auto forced = st().forced.find(number);
    // Replaces only what is reported; the buffer already holds the real value. A NULL keeps
    // SQL_NULL_DATA.
    if (forced != st().forced.end() && value) indicator = forced->second;
    if (b.indicator != nullptr) *b.indicator = indicator;
  }
  return cut;
}

// Moves the cursor as fetch type asks; true when it arrived at a row.
bool move(handle_state& s, SQLUSMALLINT type, SQLLEN offset) {
  // Takes positions as 1 to n with a place on either side, 0 and n + 1. In an empty result, moving
  // to the next row gives 1, which is n + 1, so the move reports that there is no row.
  const long n = static_cast<long>(s.rows.rows.size());
  long p = s.position;
  switch (type) {
    case SQL_FETCH_NEXT:
      p = p + 1;
      break;
    case SQL_FETCH_PRIOR:
      p = p - 1;
      break;
    case SQL_FETCH_FIRST:
      p = 1;
      break;
    case SQL_FETCH_LAST:
      p = n;
      break;
    case SQL_FETCH_RELATIVE:
      p = p + static_cast<long>(offset);
      break;
    case SQL_FETCH_ABSOLUTE:
      // A negative offset counts from the end. With 3 rows, -1 gives 3 + 1 - 1 = 3, the last row,
      // -3 gives row 1, and -5 gives -1, which the clamp below turns into 0, before the first.
      p = offset >= 0 ? static_cast<long>(offset) : n + 1 + static_cast<long>(offset);
      break;
    default:
      break;
  }
  // Clamping keeps repeated moves past an end from drifting away. After any number of them at the
  // end, one step back lands on the last row; from before the first, one step forward lands on row
  // 1.
  if (p < 1) p = 0;
  if (p > n) p = n + 1;
  s.position = p;
  return p >= 1 && p <= n;
}

// Shared by SQLFetch and SQLExtendedFetch. The type and offset place the first row, and the rest
// of the rowset follows row by row. With 4 rows and a size of 3, the first fetch gives rows 1 to
// 3. The second gives row 4, a count of 1 and two SQL_ROW_NOROW states. The third returns
// SQL_NO_DATA.
SQLRETURN fetch(recorder& rec, SQLHSTMT statement, SQLUSMALLINT type, SQLLEN offset, SQLULEN* rows,
                SQLUSMALLINT* status) {
  handle_state* s = lookup(statement, kind::statement);
  if (s == nullptr) return rec.invalid();
  rec.meanwhile();
  if (!s->has_result) return rec.finish(SQL_ERROR, "24000", "Invalid cursor state");
  // When proceed() is false, finish() returns the scripted result whatever is passed to it. A
  // scripted SQL_NO_DATA thus comes back as such from here. The same pattern appears in the
  // exported functions.
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  SQLULEN size = s->rowset_size;
  // SQLFetch has no arguments for these, so the row count and states go where the statement
  // options point. SQLExtendedFetch keeps the pointers of its caller.
  if (rec.entry().function == "SQLFetch") {
    size = s->array_size;
    rows = s->fetched;
    status = s->status;
  }
  // Cleared before the first move, so a fetch that finds no row leaves a count of 0 rather than
  // the count of the fetch before.
  if (rows != nullptr) *rows = 0;
  bool cut = false;
  for (SQLULEN k = 0; k < size; ++k) {
    if (!(k == 0 ? move(*s, type, offset) : move(*s, SQL_FETCH_NEXT, 0))) {
      if (k == 0) return rec.finish(SQL_NO_DATA);
      // The result ended inside the rowset: the places from k on are marked as holding no row, and
      // the call still succeeds with the rows it has.
      for (SQLULEN rest = k; status != nullptr && rest < size; ++rest) status[rest] = SQL_ROW_NOROW;
      break;
    }
    // Only the first row of the rowset sets these. SQLGetData reads that row until SQLSetPos
    // selects another.
    if (k == 0) s->rowset_first = s->getdata_row = s->position;
    // Looked up before write_row(), so the buffers of a failing row stay untouched while the rows
    // before it in the block are already written. The position remains on the failing row, and the
    // next fetch forward goes past it.
    auto failing = st().failing_rows.find(s->position);
    if (failing != st().failing_rows.end()) {
      // With the third row failing, k is 2. The counted report gives a count of 2; the other
      // reports give 0. One of those leaves the failing row's state as it was, and another marks
      // the rows after it as SQL_ROW_NOROW.
      if (status != nullptr && st().failed_block != fake::failed_block::uncounted_failure_unwritten)
        status[k] = SQL_ROW_ERROR;
      if (rows != nullptr) *rows = st().failed_block == fake::failed_block::counted ? k : 0;
      for (SQLULEN rest = k + 1; status != nullptr && rest < size; ++rest)
        if (st().failed_block == fake::failed_block::uncounted_rest_norow) status[rest] = SQL_ROW_NOROW;
      // finish() replaces the pending list, so the record of an earlier cut can be put in front
      // only after this call.
      const SQLRETURN r = rec.finish(SQL_ERROR, failing->second.sqlstate.c_str(), failing->second.message.c_str());
      // A row cut before the failure leaves its record first.
      if (cut) st().pending.push_front(fake::diagnostic{"01004", "String data, right truncated", 0});
      return r;
    }
    // The state array needs to know about this row alone, while cut remembers whether any row of
    // the block was truncated for the return value.
    const bool row_cut = write_row(*s, k);
    cut = cut || row_cut;
    if (rows != nullptr) *rows = k + 1;
    if (status != nullptr) status[k] = row_cut && !st().cuts_unreported ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS;
  }
  // One record stands for the whole rowset, however many of its rows were cut; the states tell
  // which ones.
  if (cut && !st().cuts_unreported) return rec.finish(SQL_SUCCESS_WITH_INFO, "01004", "String data, right truncated");
  return rec.finish(SQL_SUCCESS);
}

}  // namespace

// Between the thread that executes and the library's thread inside a late
// SQLCancel (cancel_model): the cancel has reached its statement, and the
// count of SQLExecDirect calls returned.
std::atomic<bool> reached{false};
// Not zeroed by reset(). A waiting SQLCancel compares it with the value it read itself, so only a
// change matters.
std::atomic<unsigned> executions_returned{0};

// Drops the handles as well as the log and scripts. Do not use a handle from before the reset:
// numbering starts again at 0x1000, so an old value may name a new handle.
void reset() {
  st() = state{};
  reached = false;
}

// Entries queue up and each serves one call, so two scripts for the same function apply to its
// next two calls. A null sqlstate means a result without a diagnostic.
void script(const char* function, SQLRETURN result, const char* sqlstate, const char* message, SQLINTEGER native) {
  st().scripts[listed(function)].push_back(
      scripted{result, sqlstate != nullptr, sqlstate ? sqlstate : "", message ? message : "", native});
}

// A repeating result replaces the previous repeating one, while a single one joins the end of the
// queue. The two can be combined: queued results come first.
void result_set(std::vector<column> columns, std::vector<row> rows, bool every_time) {
  if (every_time)
    st().standing = result{std::move(columns), std::move(rows)};
  else
    st().queued.push_back(result{std::move(columns), std::move(rows)});
}

// Each action serves one call, in the order queued. The names below have to match the functions
// that reach meanwhile(), directly or through fetch(); when another function gains that call, add
// it here.
void during(const char* function, std::function<void()> action) {
  // An action queued for a function that never runs one would never come.
  static const char* const acting[] = {"SQLAllocStmt", "SQLExecDirect",    "SQLNumResultCols", "SQLFreeStmt",
                                       "SQLFetch",     "SQLExtendedFetch", "SQLCancel"};
  bool found = false;
  for (const char* f : acting) found = found || std::strcmp(f, function) == 0;
  if (!found) {
    std::fprintf(stderr, "fake ODBC: %s runs no action of during()\n", function);
    std::abort();
  }
  st().actions[listed(function)].push_back(std::move(action));
}

// Holds for each later fetch into that bound column until the reset. SQLGetData does not consult
// it and reports the true length.
void force_indicator(SQLUSMALLINT column, SQLLEN indicator) { st().forced[column] = indicator; }

// Both texts must be non-null, as strings are built from them. The row counts from 1 over the
// whole result, and the failure applies to the result of any statement.
void fail_at_row(long row, const char* sqlstate, const char* message) {
  st().failing_rows[row] = diagnostic{sqlstate, message, 0};
}

void report_failed_block(failed_block how) { st().failed_block = how; }

void completed_connection_string(std::string text) { st().completed = std::move(text); }
void driver_name(std::string name) { st().driver_name = std::move(name); }
void dbms_name(std::string name) { st().dbms_name = std::move(name); }
// Fills the same map that SQLSetConnectAttr writes, so a value the library sets later replaces
// this one.
void connect_attribute(SQLINTEGER attribute, SQLINTEGER value) { st().connect_attributes[attribute] = value; }
void getdata_extensions(SQLUINTEGER mask) { st().getdata_extensions = mask; }
// Affects the return value and row states of a fetch whose rows were all read. SQLGetData still
// reports a cut value.
void cuts_unreported() { st().cuts_unreported = true; }
void parameter_count(SQLSMALLINT count) { st().parameters = count; }
// success lets a cancelled execution complete as if nothing had happened. late keeps SQLCancel
// waiting until an execution has returned or its wait runs out. connection_wide lets it reach
// another executing statement of the same connection.
void cancel_model(bool success, bool late, bool connection_wide) {
  st().cancel_success = success;
  st().cancel_late = late;
  st().cancel_connection_wide = connection_wide;
}
// Set only under the late model, just before SQLCancel starts to wait. The executing side can poll
// it to know when to return.
bool cancel_reached() { return reached.load(); }

void rows_affected(SQLLEN rows) { st().rows_affected = rows; }

// This is the live log, not a copy: further ODBC calls append to it and may move its elements.
// Copy an entry that has to outlast them.
const std::vector<call>& calls() { return st().log; }

std::vector<std::string> call_names() {
  std::vector<std::string> names;
  for (const call& c : st().log) names.push_back(c.function);
  return names;
}

std::vector<call> calls_of(const char* function) {
  // Called for its check alone: a misspelt name stops the test here instead of giving an empty
  // list that a test could take for "not called".
  listed(function);
  std::vector<call> found;
  for (const call& c : st().log)
    if (c.function == function) found.push_back(c);
  return found;
}

int invalid_handle_calls() { return st().invalid_calls; }

// Counts environments, connections and statements together, so 0 means that everything allocated
// since the reset was released.
int live_handles() { return static_cast<int>(st().handles.size()); }

}  // namespace fake

using fake::kind;
using fake::lookup;
using fake::num;
using fake::recorder;
using fake::st;

extern "C" {

SQLRETURN SQL_API SQLAllocEnv(SQLHENV* EnvironmentHandle) {
  recorder rec("SQLAllocEnv", {0});
  if (EnvironmentHandle == nullptr) return rec.finish(SQL_ERROR);
  *EnvironmentHandle = SQL_NULL_HENV;
  if (rec.proceed()) *EnvironmentHandle = fake::allocate(kind::environment, nullptr);
  // The logged argument starts as 0 and receives the new handle once it is known. It stays 0 if
  // the script refused the call.
  rec.entry().args[0] = num(*EnvironmentHandle);
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLAllocConnect(SQLHENV EnvironmentHandle, SQLHDBC* ConnectionHandle) {
  recorder rec("SQLAllocConnect", {num(EnvironmentHandle), 0});
  // The output is cleared before anything is checked, so a refused call leaves a null handle
  // rather than whatever the caller's variable held.
  if (ConnectionHandle != nullptr) *ConnectionHandle = SQL_NULL_HDBC;
  if (lookup(EnvironmentHandle, kind::environment) == nullptr || ConnectionHandle == nullptr) return rec.invalid();
  if (rec.proceed()) *ConnectionHandle = fake::allocate(kind::connection, EnvironmentHandle);
  rec.entry().args[1] = num(*ConnectionHandle);
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option, SQLULEN Value) {
  recorder rec("SQLSetConnectOption", {num(ConnectionHandle), Option, static_cast<long long>(Value)});
  // The option is only logged. Unlike SQLSetConnectAttr, it does not change what SQLGetConnectAttr
  // answers.
  if (lookup(ConnectionHandle, kind::connection) == nullptr) return rec.invalid();
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER StringLength) {
  // The integer travels in the pointer argument itself, so it is converted and never read through.
  const SQLINTEGER value = static_cast<SQLINTEGER>(reinterpret_cast<intptr_t>(Value));
  recorder rec("SQLSetConnectAttr", {num(ConnectionHandle), Attribute, value, StringLength});
  if (lookup(ConnectionHandle, kind::connection) == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  st().connect_attributes[Attribute] = value;
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER BufferLength, SQLINTEGER* StringLength) {
  recorder rec("SQLGetConnectAttr", {num(ConnectionHandle), Attribute, num(Value), BufferLength, num(StringLength)});
  if (lookup(ConnectionHandle, kind::connection) == nullptr) return rec.invalid();
  const auto known = st().connect_attributes.find(Attribute);
  // An attribute nobody has set is refused even if the script says success, because finish() keeps
  // a natural failure when the call was let through. A scripted failure still replaces this one
  // together with its diagnostic.
  if (known == st().connect_attributes.end()) return rec.finish(SQL_ERROR, "HY092", "Invalid attribute");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  if (Value != nullptr) *static_cast<SQLINTEGER*>(Value) = known->second;
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                             SQLSMALLINT BufferLength, SQLSMALLINT* StringLength) {
  recorder rec("SQLGetInfo", {num(ConnectionHandle), InfoType, num(InfoValue), BufferLength, num(StringLength)});
  if (lookup(ConnectionHandle, kind::connection) == nullptr) return rec.invalid();
  // The database name is answered only once a test has given one that is not empty. Until then the
  // request is refused like an unsupported information type.
  const bool dbms = InfoType == SQL_DBMS_NAME && !st().dbms_name.empty();
  if (InfoType == SQL_GETDATA_EXTENSIONS && st().getdata_extensions) {
    if (!rec.proceed()) return rec.finish(SQL_ERROR);
    if (InfoValue != nullptr) *static_cast<SQLUINTEGER*>(InfoValue) = *st().getdata_extensions;
    if (StringLength != nullptr) *StringLength = sizeof(SQLUINTEGER);
    return rec.finish(SQL_SUCCESS);
  }
  if (InfoType != SQL_DRIVER_NAME && !dbms) return rec.finish(SQL_ERROR, "S1096", "Information type out of range");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  const std::string& name = dbms ? st().dbms_name : st().driver_name;
  if (InfoValue != nullptr && BufferLength > 0) {
    const size_t n = std::min(name.size(), static_cast<size_t>(BufferLength - 1));
    std::memcpy(InfoValue, name.data(), n);
    static_cast<char*>(InfoValue)[n] = '\0';
  }
  if (StringLength != nullptr) *StringLength = static_cast<SQLSMALLINT>(name.size());
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* ServerName, SQLSMALLINT NameLength1, SQLCHAR* UserName,
                             SQLSMALLINT NameLength2, SQLCHAR* Authentication, SQLSMALLINT NameLength3) {
  recorder rec("SQLConnect", {num(ConnectionHandle), NameLength1, NameLength2, NameLength3});
  // The order of these three calls fixes what a test reads: texts[0] is the server name, texts[1]
  // the user name and texts[2] the authentication, while text equals the first.
  rec.text(fake::text_of(ServerName, NameLength1));
  rec.text(fake::text_of(UserName, NameLength2));
  rec.text(fake::text_of(Authentication, NameLength3));
  fake::handle_state* c = lookup(ConnectionHandle, kind::connection);
  if (c == nullptr) return rec.invalid();
  if (c->connected) return rec.finish(SQL_ERROR, "08002", "Connection in use");
  // A scripted failure leaves the connection closed, so the library can try again on the same
  // handle without getting 08002.
  if (rec.proceed()) c->connected = true;
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                                   SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                   SQLUSMALLINT fDriverCompletion) {
  recorder rec("SQLDriverConnect", {num(hdbc), num(hwnd), cbConnStrIn, num(szConnStrOut), cbConnStrOutMax,
                                    num(pcbConnStrOut), fDriverCompletion});
  rec.text(fake::text_of(szConnStrIn, cbConnStrIn));
  fake::handle_state* c = lookup(hdbc, kind::connection);
  if (c == nullptr) return rec.invalid();
  if (c->connected) return rec.finish(SQL_ERROR, "08002", "Connection in use");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  c->connected = true;
  // The completed string is what the test supplied, not something derived from the input string;
  // it is empty by default.
  const std::string& out = st().completed;
  if (szConnStrOut != nullptr && cbConnStrOutMax > 0) {
    size_t n = out.size() < size_t(cbConnStrOutMax - 1) ? out.size() : size_t(cbConnStrOutMax - 1);
    std::memcpy(szConnStrOut, out.data(), n);
    szConnStrOut[n] = '\0';
  }
  if (pcbConnStrOut != nullptr) *pcbConnStrOut = static_cast<SQLSMALLINT>(out.size());
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle) {
  recorder rec("SQLDisconnect", {num(ConnectionHandle)});
  fake::handle_state* c = lookup(ConnectionHandle, kind::connection);
  if (c == nullptr) return rec.invalid();
  if (!c->connected) return rec.finish(SQL_ERROR, "08003", "Connection not open");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  c->connected = false;
  // The statements go with their connection. Using one afterwards, even to drop it, is counted as
  // a call on an invalid handle.
  fake::drop_children(ConnectionHandle);
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLFreeConnect(SQLHDBC ConnectionHandle) {
  recorder rec("SQLFreeConnect", {num(ConnectionHandle)});
  fake::handle_state* c = lookup(ConnectionHandle, kind::connection);
  if (c == nullptr) return rec.invalid();
  // The order of teardown is enforced: SQLDisconnect, then this call, then SQLFreeEnv, which
  // refuses while a connection handle still exists.
  if (c->connected) return rec.finish(SQL_ERROR, "HY010", "Function sequence error");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  fake::drop_children(ConnectionHandle);
  st().handles.erase(ConnectionHandle);
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLFreeEnv(SQLHENV EnvironmentHandle) {
  recorder rec("SQLFreeEnv", {num(EnvironmentHandle)});
  if (lookup(EnvironmentHandle, kind::environment) == nullptr) return rec.invalid();
  if (fake::has_children(EnvironmentHandle)) return rec.finish(SQL_ERROR, "HY010", "Function sequence error");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  st().handles.erase(EnvironmentHandle);
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLAllocStmt(SQLHDBC ConnectionHandle, SQLHSTMT* StatementHandle) {
  recorder rec("SQLAllocStmt", {num(ConnectionHandle), 0});
  // Runs before the handle is looked up, so an action that disconnects or frees the connection is
  // seen by the checks below.
  rec.meanwhile();
  if (StatementHandle != nullptr) *StatementHandle = SQL_NULL_HSTMT;
  fake::handle_state* c = lookup(ConnectionHandle, kind::connection);
  if (c == nullptr || StatementHandle == nullptr) return rec.invalid();
  if (!c->connected) return rec.finish(SQL_ERROR, "08003", "Connection not open");
  if (rec.proceed()) *StatementHandle = fake::allocate(kind::statement, ConnectionHandle);
  rec.entry().args[1] = num(*StatementHandle);
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option) {
  recorder rec("SQLFreeStmt", {num(StatementHandle), Option});
  rec.meanwhile();
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // Dropping erases the state that s points to, so nothing after this may use s. Closing keeps
  // bindings and the prepared flag, and unbinding leaves the result open. Other options are logged
  // without effect.
  if (Option == SQL_DROP)
    st().handles.erase(StatementHandle);
  else if (Option == SQL_CLOSE)
    s->has_result = false;
  else if (Option == SQL_UNBIND)
    s->bindings.clear();
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName, SQLSMALLINT NameLength) {
  recorder rec("SQLSetCursorName", {num(StatementHandle), NameLength});
  rec.text(fake::text_of(CursorName, NameLength));
  if (lookup(StatementHandle, kind::statement) == nullptr) return rec.invalid();
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option, SQLULEN Value) {
  recorder rec("SQLSetStmtOption", {num(StatementHandle), Option, static_cast<long long>(Value)});
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (rec.proceed()) {
    // A size of 0 is stored as 1: with 0 the loop in fetch() would not run at all, and the fetch
    // would report success without moving.
    if (Option == SQL_ROWSET_SIZE) s->rowset_size = Value == 0 ? 1 : Value;
    if (Option == SQL_ATTR_ROW_ARRAY_SIZE) s->array_size = Value == 0 ? 1 : Value;
    // The option value carries an address. The fetch writes through it later, so the caller's
    // memory must live until then; a value of 0 detaches it.
    if (Option == SQL_ATTR_ROW_STATUS_PTR) s->status = reinterpret_cast<SQLUSMALLINT*>(Value);
    if (Option == SQL_ATTR_ROWS_FETCHED_PTR) s->fetched = reinterpret_cast<SQLULEN*>(Value);
    if (Option == SQL_ATTR_PARAMSET_SIZE) s->paramset = Value;
    if (Option == SQL_ATTR_PARAMS_PROCESSED_PTR) s->processed = reinterpret_cast<SQLULEN*>(Value);
  }
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength) {
  // Counted once the call has done all its work, as it returns.
  struct returning {
    // Declared ahead of the recorder and therefore destroyed after it. It counts each way out of
    // the function, refusals included, which is what a waiting SQLCancel watches for.
    ~returning() { fake::executions_returned.fetch_add(1); }
  } counted;
  recorder rec("SQLExecDirect", {num(StatementHandle), TextLength});
  rec.text(fake::text_of(StatementText, TextLength));
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (s->has_result) return rec.finish(SQL_ERROR, "24000", "Invalid cursor state");
  // Set before the action runs, because that is the span in which an SQLCancel can find this
  // statement as its target.
  s->executing = true;
  rec.meanwhile();
  // The action may have dropped the handle: look it up again.
  s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  s->executing = false;
  if (s->cancelled) {
    // Cleared as it is consumed, so the cancel hits this execution and not the next one on the
    // same handle.
    s->cancelled = false;
    if (!st().cancel_success) return rec.finish(SQL_ERROR, "HY008", "Operation canceled");
  }
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  s->prepared = false;  // the text replaces any prepared statement
  s->has_result = true;
  s->position = 0;
  // Reached only after the refusals above, so a failed or cancelled execution leaves the queued
  // result for the one that follows.
  if (!st().queued.empty()) {
    s->rows = std::move(st().queued.front());
    st().queued.pop_front();
  } else if (st().standing) {
    s->rows = *st().standing;
  } else {
    s->rows = fake::result{};
  }
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength) {
  recorder rec("SQLPrepare", {num(StatementHandle), TextLength});
  rec.text(fake::text_of(StatementText, TextLength));
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (s->has_result) return rec.finish(SQL_ERROR, "24000", "Invalid cursor state");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // Only the fact is kept; the text itself is found in the log. SQLExecDirect clears the flag
  // again, after which SQLExecute needs a new SQLPrepare.
  s->prepared = true;
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCount) {
  recorder rec("SQLNumParams", {num(StatementHandle), num(ParameterCount)});
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!s->prepared) return rec.finish(SQL_ERROR, "HY010", "Function sequence error");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // The number comes from parameter_count(); the markers in the prepared text are not counted.
  if (ParameterCount != nullptr) *ParameterCount = st().parameters;
  return rec.finish(SQL_SUCCESS);
}

// Runs the prepared statement as SQLExecDirect runs its text: a result set
// of the queued or standing rows, or none.
SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
  recorder rec("SQLExecute", {num(StatementHandle)});
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!s->prepared) return rec.finish(SQL_ERROR, "HY010", "Function sequence error");
  if (s->has_result) return rec.finish(SQL_ERROR, "24000", "Invalid cursor state");
  // Every row of the parameter set, each as the texts of its parameters
  // in order, "|" between them and NULL for a null one.
  if (!s->parameters.empty()) {
    // For two rows of two parameters, "a" and "b", then a null and "c", the texts become "a|b" and
    // "NULL|c". They are recorded before the script is heeded, so a test also sees the values of
    // an execution scripted to fail.
    for (SQLULEN k = 0; k < s->paramset; ++k) {
      std::string line;
      bool first = true;
      for (auto& [number, b] : s->parameters) {
        if (!first) line += "|";
        first = false;
        // Without an indicator array the values are taken as NUL-terminated texts. Elements lie
        // b.length bytes apart, as in write_row().
        const SQLLEN indicator = b.indicator != nullptr ? b.indicator[k] : SQL_NTS;
        const char* text = static_cast<const char*>(b.buffer) + k * static_cast<size_t>(b.length);
        if (indicator == SQL_NULL_DATA)
          line += "NULL";
        else if (indicator == SQL_NTS)
          line += text;
        else
          line += std::string(text, static_cast<size_t>(indicator));
      }
      rec.text(line);
    }
  }
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  if (s->processed != nullptr) *s->processed = s->paramset;
  s->has_result = true;
  s->position = 0;
  s->rows = fake::result{};
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount) {
  recorder rec("SQLNumResultCols", {num(StatementHandle), num(ColumnCount)});
  rec.meanwhile();
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  // A statement that is prepared but not yet executed passes this check and reports 0 columns
  // below.
  if (!s->has_result && !s->prepared) return rec.finish(SQL_ERROR, "HY010", "Function sequence error");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  if (ColumnCount != nullptr) *ColumnCount = static_cast<SQLSMALLINT>(s->has_result ? s->rows.columns.size() : 0);
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLCHAR* ColumnName,
                                 SQLSMALLINT BufferLength, SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                 SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits, SQLSMALLINT* Nullable) {
  recorder rec("SQLDescribeCol", {num(StatementHandle), ColumnNumber, num(ColumnName), BufferLength, num(NameLength),
                                  num(DataType), num(ColumnSize), num(DecimalDigits), num(Nullable)});
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  // Column numbers start at 1. Before the first execution the column list is empty, so any number
  // is refused.
  if (ColumnNumber == 0 || ColumnNumber > s->rows.columns.size())
    return rec.finish(SQL_ERROR, "07009", "Invalid descriptor index");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  const fake::column& c = s->rows.columns[ColumnNumber - 1];
  bool cut = false;
  if (ColumnName != nullptr && BufferLength > 0) {
    size_t room = static_cast<size_t>(BufferLength - 1);
    size_t n = c.name.size() < room ? c.name.size() : room;
    std::memcpy(ColumnName, c.name.data(), n);
    ColumnName[n] = '\0';
    // The name is cut to fit while NameLength gives its full length: "amount" in a buffer of 4
    // yields "amo", a length of 6 and the 01004 warning.
    cut = n < c.name.size();
  }
  if (NameLength != nullptr) *NameLength = static_cast<SQLSMALLINT>(c.name.size());
  if (DataType != nullptr) *DataType = c.type;
  if (ColumnSize != nullptr) *ColumnSize = c.precision;
  if (DecimalDigits != nullptr) *DecimalDigits = c.scale;
  if (Nullable != nullptr) *Nullable = c.nullable;
  if (cut) return rec.finish(SQL_SUCCESS_WITH_INFO, "01004", "String data, right truncated");
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLColAttributes(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                                   SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLLEN* pfDesc) {
  recorder rec("SQLColAttributes", {num(hstmt), icol, fDescType, num(rgbDesc), cbDescMax, num(pcbDesc), num(pfDesc)});
  fake::handle_state* s = lookup(hstmt, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (icol == 0 || icol > s->rows.columns.size()) return rec.finish(SQL_ERROR, "07009", "Invalid descriptor index");
  // Three descriptors are known. The selection below treats whatever is neither of the two lengths
  // as the unsigned flag, so a new descriptor needs a branch there as well as here.
  if (fDescType != SQL_COLUMN_LENGTH && fDescType != SQL_COLUMN_UNSIGNED && fDescType != SQL_COLUMN_DISPLAY_SIZE)
    return rec.finish(SQL_ERROR, "S1091", "Descriptor type out of range");
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  const fake::column& c = s->rows.columns[icol - 1];
  if (pfDesc != nullptr)
    *pfDesc = fDescType == SQL_COLUMN_LENGTH         ? c.octet_length
              : fDescType == SQL_COLUMN_DISPLAY_SIZE ? c.display_size
              : c.is_unsigned                        ? SQL_TRUE
                                                     : SQL_FALSE;
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                             SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
  recorder rec("SQLBindCol",
               {num(StatementHandle), ColumnNumber, TargetType, num(TargetValue), BufferLength, num(StrLen_or_Ind)});
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // Both pointers null removes the binding. A null buffer with an indicator stays bound, and a
  // fetch then reports the length without copying a value.
  if (TargetValue == nullptr && StrLen_or_Ind == nullptr)
    s->bindings.erase(ColumnNumber);
  else
    s->bindings[ColumnNumber] = fake::binding{TargetType, TargetValue, BufferLength, StrLen_or_Ind};
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber, SQLSMALLINT InputOutputType,
                                   SQLSMALLINT ValueType, SQLSMALLINT ParameterType, SQLULEN ColumnSize,
                                   SQLSMALLINT DecimalDigits, SQLPOINTER ParameterValuePtr, SQLLEN BufferLength,
                                   SQLLEN* StrLen_or_IndPtr) {
  recorder rec("SQLBindParameter", {num(StatementHandle), ParameterNumber, InputOutputType, ValueType, ParameterType,
                                    static_cast<long long>(ColumnSize), DecimalDigits, num(ParameterValuePtr),
                                    BufferLength, num(StrLen_or_IndPtr)});
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // Keeps the addresses, not the values. SQLExecute reads through them, so buffers may be refilled
  // between executions but must still exist at that point.
  s->parameters[ParameterNumber] = fake::binding{ValueType, ParameterValuePtr, BufferLength, StrLen_or_IndPtr};
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLParamOptions(SQLHSTMT hstmt, SQLULEN crow, SQLULEN* pirow) {
  recorder rec("SQLParamOptions", {num(hstmt), static_cast<long long>(crow), num(pirow)});
  fake::handle_state* s = lookup(hstmt, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // Writes the same two fields as the parameter-set options of SQLSetStmtOption, so whichever call
  // comes last counts.
  s->paramset = crow;
  s->processed = pirow;
  return rec.finish(SQL_SUCCESS);
}


SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
  recorder rec("SQLFetch", {num(StatementHandle)});
  // The null pointers are placeholders: fetch() recognises this function by its logged name and
  // takes the statement's own array size, count and state pointers instead.
  return fake::fetch(rec, StatementHandle, SQL_FETCH_NEXT, 0, nullptr, nullptr);
}

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT fFetchType, SQLLEN irow, SQLULEN* pcrow,
                                   SQLUSMALLINT* rgfRowStatus) {
  recorder rec("SQLExtendedFetch",
               {num(hstmt), fFetchType, static_cast<long long>(irow), num(pcrow), num(rgfRowStatus)});
  return fake::fetch(rec, hstmt, fFetchType, irow, pcrow, rgfRowStatus);
}

SQLRETURN SQL_API SQLSetPos(SQLHSTMT hstmt, SQLSETPOSIROW irow, SQLUSMALLINT fOption, SQLUSMALLINT fLock) {
  recorder rec("SQLSetPos", {num(hstmt), static_cast<long long>(irow), fOption, fLock});
  fake::handle_state* s = lookup(hstmt, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  if (fOption != SQL_POSITION) return rec.finish(SQL_ERROR, "HYC00", "Optional feature not implemented");
  // Needs an open result and a fetch that has arrived at a row. Row numbers within the rowset
  // start at 1, so 0 is refused.
  if (!s->has_result || s->rowset_first == 0 || irow == 0)
    return rec.finish(SQL_ERROR, "HY107", "Row value out of range");
  // With a rowset that starts at row 4, irow 2 selects row 4 + 2 - 1 = 5. Only the row for
  // SQLGetData changes; the cursor position that the next fetch starts from stays.
  s->getdata_row = s->rowset_first + static_cast<long>(irow) - 1;
  return rec.finish(SQL_SUCCESS);
}

// The value of a column of the row SQLGetData reads, from its first byte at
// every call, as SQL_C_CHAR whatever the target type.
SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                             SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
  recorder rec("SQLGetData",
               {num(StatementHandle), ColumnNumber, TargetType, num(TargetValue), BufferLength, num(StrLen_or_Ind)});
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  const long n = static_cast<long>(s->rows.rows.size());
  // Requires an earlier fetch that arrived at a row, and refuses a row that SQLSetPos placed
  // beyond the end of the result.
  if (!s->has_result || s->getdata_row < 1 || s->getdata_row > n)
    return rec.finish(SQL_ERROR, "24000", "Invalid cursor state");
  const fake::row& r = s->rows.rows[static_cast<size_t>(s->getdata_row - 1)];
  if (ColumnNumber == 0 || ColumnNumber > r.size()) return rec.finish(SQL_ERROR, "07009", "Invalid column number");
  const std::optional<std::string>& value = r[ColumnNumber - 1];
  // A NULL is told by the indicator alone, and the target buffer is left as it was.
  if (!value) {
    if (StrLen_or_Ind != nullptr) *StrLen_or_Ind = SQL_NULL_DATA;
    return rec.finish(SQL_SUCCESS);
  }
  // Reports the whole length even if the buffer is too small. As reading does not continue where
  // the last call stopped, a caller gets the complete value by asking again with at least this
  // length plus 1.
  if (StrLen_or_Ind != nullptr) *StrLen_or_Ind = static_cast<SQLLEN>(value->size());
  bool cut = false;
  if (TargetValue != nullptr && BufferLength > 0) {
    const size_t room = static_cast<size_t>(BufferLength - 1);
    const size_t m = value->size() < room ? value->size() : room;
    std::memcpy(TargetValue, value->data(), m);
    static_cast<char*>(TargetValue)[m] = '\0';
    cut = m < value->size();
  }
  if (cut) return rec.finish(SQL_SUCCESS_WITH_INFO, "01004", "String data, right truncated");
  return rec.finish(SQL_SUCCESS);
}

// Past the one result set a statement has: there is no other.
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle) {
  recorder rec("SQLMoreResults", {num(StatementHandle)});
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // Closes the result, so the statement can be executed again without SQL_CLOSE. A scripted
  // failure returns earlier and leaves it open.
  s->has_result = false;
  return rec.finish(SQL_NO_DATA);
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount) {
  recorder rec("SQLRowCount", {num(StatementHandle), num(RowCount)});
  if (lookup(StatementHandle, kind::statement) == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // The same number for any statement, as set by rows_affected(); it is not worked out from a
  // result.
  if (RowCount != nullptr) *RowCount = st().rows_affected;
  return rec.finish(SQL_SUCCESS);
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle) {
  recorder rec("SQLCancel", {num(StatementHandle)});
  rec.meanwhile();  // a driver that waits for its server
  fake::handle_state* s = lookup(StatementHandle, kind::statement);
  if (s == nullptr) return rec.invalid();
  if (!rec.proceed()) return rec.finish(SQL_ERROR);
  // The statement's own execution comes first. Only when it is idle and the model is
  // connection-wide does the loop look for another executing statement with the same parent.
  fake::handle_state* target = s->executing ? s : nullptr;
  for (auto& [h, other] : st().handles)
    if (target == nullptr && st().cancel_connection_wide && other.what == fake::kind::statement &&
        other.parent == s->parent && other.executing)
      target = &other;
  // With nothing to cancel, the call acts like closing the cursor: an open result of this
  // statement is gone afterwards.
  if (target == nullptr) {
    s->has_result = false;
    return rec.finish(SQL_SUCCESS);
  }
  // Only a mark: SQLExecDirect acts on it once its action has finished, and decides by
  // cancel_success whether to fail with HY008.
  target->cancelled = true;
  if (st().cancel_late) {
    // Read before reached is set. In the other order the execution could return in between, its
    // count would already be included, and the loop would wait for a change that had passed.
    const unsigned returned = fake::executions_returned.load();
    fake::reached = true;
    // Bounded at 10000 sleeps of at least a millisecond, some ten seconds or more, so a test whose
    // execution never returns does not hang here.
    for (int i = 0; i < 10000 && fake::executions_returned.load() == returned; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s->has_result = false;  // the driver manager's closing of the handle it was given
  }
  return rec.finish(SQL_SUCCESS);
}

// The handles are logged but not checked: there is one pending list, left by the last recorded
// call, whichever handle is passed.
SQLRETURN SQL_API SQLError(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle, SQLHSTMT StatementHandle,
                           SQLCHAR* Sqlstate, SQLINTEGER* NativeError, SQLCHAR* MessageText, SQLSMALLINT BufferLength,
                           SQLSMALLINT* TextLength) {
  // Does not go through the recorder: reading a diagnostic must not clear it.
  st().log.push_back(fake::call{"SQLError",
                                {num(EnvironmentHandle), num(ConnectionHandle), num(StatementHandle), num(Sqlstate),
                                 num(NativeError), num(MessageText), BufferLength, num(TextLength)},
                                {},
                                {},
                                SQL_NO_DATA});
  if (st().pending.empty()) return SQL_NO_DATA;
  // Each call removes one record, so a caller that loops until SQL_NO_DATA reads them in order and
  // then stops.
  fake::diagnostic d = st().pending.front();
  st().pending.pop_front();
  if (Sqlstate != nullptr) {
    // Six bytes are written, five characters and a NUL, so the caller's buffer must hold that
    // many. A shorter state is padded with NULs.
    std::memset(Sqlstate, 0, 6);
    std::memcpy(Sqlstate, d.sqlstate.data(), d.sqlstate.size() < 5 ? d.sqlstate.size() : 5);
  }
  if (NativeError != nullptr) *NativeError = d.native;
  SQLRETURN r = SQL_SUCCESS;
  if (MessageText != nullptr && BufferLength > 0) {
    size_t room = static_cast<size_t>(BufferLength - 1);
    size_t n = d.message.size() < room ? d.message.size() : room;
    std::memcpy(MessageText, d.message.data(), n);
    MessageText[n] = '\0';
    if (n < d.message.size()) r = SQL_SUCCESS_WITH_INFO;
  }
  if (TextLength != nullptr) *TextLength = static_cast<SQLSMALLINT>(d.message.size());
  // The entry was logged as SQL_NO_DATA, which suits the early return. Nothing is logged in
  // between, so the last entry is still this call's.
  st().log.back().result = r;
  return r;
}

}  // extern "C"
