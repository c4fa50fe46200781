// The length indicators of the row a cursor stands on: FETCH INDICATORS.
#include <cassert>
#include <cstdint>

#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/native_bind.h"
#include "datasource/read_ahead.h"
#include "hostvar/hostvar.h"
#include "text/text.h"

namespace {

char indicator_text[decimal_text_capacity];

// The length of the decimal text of v: what the driver reports for the
// column bound as text, where the library bound it as a binary integer.
SQLLEN decimal_length(SQLINTEGER v) {
  SQLLEN n = v < 0 ? 2 : 1;
  for (int64_t m = v < 0 ? -int64_t(v) : int64_t(v); m >= 10; m /= 10) ++n;
  return n;
}

}  // namespace

int cursor_indicators(int slot, unsigned char* const* outputs) {
  check_slot(slot);
  const cursor_slot& s = cursor_table[slot];
  if (!s.open) return cursor_not_open;
  if (s.column_buffers == nullptr || !s.on_row) return SQL_NO_DATA_FOUND;
  assert(s.column_count > 0);
  if (s.reads_ahead) read_ahead_point(slot);  // the quick path of FETCH leaves them
  const size_t count = static_cast<size_t>(s.column_count);
  for (size_t i = 0; i < count && outputs[i] != nullptr; ++i) {
    SQLLEN indicator = s.length_indicators[i];
    if (s.native_state == native_bound && s.native_columns[i].native && indicator != SQL_NULL_DATA)
      indicator = decimal_length(s.native_columns[i].value);
    text_to_hostvar(indicator_text, static_cast<uint32_t>(decimal_text(indicator, indicator_text)), outputs[i]);
  }
  return SQL_SUCCESS;
}
