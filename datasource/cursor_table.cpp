// The cursor table: claiming a slot by its name, and its column storage.
#include "datasource/cursor_table.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "datasource/odbc.h"
#include "datasource/read_ahead.h"

cursor_slot cursor_table[max_cursors];

#ifndef NDEBUG
void check_slot(int slot) {
  assert(slot >= 0 && slot < max_cursors);
  const cursor_slot& s = cursor_table[slot];
  assert(s.column_count >= 0);
  assert(s.column_buffers == nullptr || s.column_count > 0);
  assert(s.column_count == 0 || (s.open && s.statement != SQL_NULL_HSTMT));
  const bool arrays = s.column_buffers != nullptr;
  assert((s.length_indicators != nullptr) == arrays && (s.column_sizes != nullptr) == arrays &&
         (s.buffer_lengths != nullptr) == arrays);
  assert(strnlen(s.name, cursor_name_max + 1) <= size_t(cursor_name_max));
  assert(s.reads_ahead == (read_ahead_table[slot].first != nullptr));
}
#endif

int lookup_cursor_slot(const char* name) {
  size_t n = strnlen(name, cursor_name_max + 1);
  if (n == 0 || n > size_t(cursor_name_max)) return -1;
  int free_slot = -1;
  for (int s = 0; s < max_cursors; ++s) {
    if (cursor_table[s].name[0] == '\0') {
      if (free_slot < 0) free_slot = s;
    } else if (cursor_table[s].name[0] == name[0] && std::strcmp(cursor_table[s].name, name) == 0) {
      return s;
    }
  }
  if (free_slot < 0) return -1;
  check_slot(free_slot);
  // Zeros after the name, to the end of the array: two names compare as
  // whole arrays (the FETCH replay's test).
  std::memset(cursor_table[free_slot].name, 0, sizeof cursor_table[free_slot].name);
  std::memcpy(cursor_table[free_slot].name, name, n);
  return free_slot;
}

void release_column_storage(cursor_slot& s, [[maybe_unused]] SQLSMALLINT count) {
  if (s.column_buffers == nullptr) return;
  assert(count > 0);
  std::free(s.column_buffers);  // the arrays and the buffers share this block
  s.column_buffers = nullptr;
  s.native_columns = nullptr;
  s.length_indicators = nullptr;
  s.column_sizes = nullptr;
  s.buffer_lengths = nullptr;
}

SQLRETURN bind_text_column(cursor_slot& s, size_t i, bool record) {
  return ODBC_CALL(SQLBindCol, record ? odbc::record::on_failure : odbc::record::never, s.statement, s.statement,
                   static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, s.column_buffers[i], s.buffer_lengths[i],
                   &s.length_indicators[i]);
}
