// Native binds: a result column that a FETCH stores into an integer variable
// is bound as SQL_C_SLONG instead of text where the value stored comes out
// byte for byte as the text path would store it (datasource/native_bind.cpp
// says where that holds).  The slot's columns start bound as text
// (cursor_open); the first fetch decides which columns are eligible, and
// native_bind_prepare binds each eligible column again, natively or as text,
// before a fetch whose variable kinds differ from the bindings in place
// (native_kinds_changed, the one test each fetch makes).
#pragma once

#include "datasource/odbc_headers.h"

#include <cstddef>
#include <cstdint>

#include "datasource/cursor_table.h"
#include "hostvar/fields.h"

// What the slot keeps per column, in the column storage block.  value is
// the target of a native bind.
struct native_column {
  SQLINTEGER value;
  SQLSMALLINT sql_type;    // as SQLDescribeCol reported it
  unsigned char eligible;  // may be bound natively (decided at the first fetch)
  unsigned char native;    // bound as SQL_C_SLONG now
};

// The slot's native state: not yet decided (the first FETCH decides), no
// column eligible, some eligible but every column bound as text now, some
// bound natively now.
enum : unsigned char { native_undecided = 0, native_none = 1, native_text = 2, native_bound = 3 };

// Per slot, the eligible columns lie in [first, end): the span that
// native_kinds_changed looks at.
struct native_span {
  size_t first;
  size_t end;
};
extern native_span native_spans[max_cursors];

// Binds the columns of slot s again where the output kinds ask for another
// binding than the one in place (outputs as cursor_fetch receives them);
// decides the eligible columns first when that is still to do.  Called
// before the fetch call, only when s.native_state is not native_none.
// Makes no call when nothing changes.
void native_bind_prepare(cursor_slot& s, unsigned char* const* outputs);

// A cursor that reads ahead (datasource/read_ahead.h), at its first fetch,
// before the first block: decides the eligible columns and binds each whose
// variable is an integer one natively, as a column-wise array of
// SQLINTEGER at the start of its place in the block (block_columns[i],
// read_ahead_rows values in a row; that place holds the column's texts, at
// least 12 bytes a row for an eligible column), with its indicators where
// they are.  A block cannot be bound again between its rows, so these
// bindings stay for the cursor's life: a later variable of another kind
// takes the value's text from native_store.
void native_bind_block(cursor_slot& s, unsigned char* const* outputs, char* const* block_columns,
                       SQLLEN* block_indicators, SQLULEN block_rows);

// Whether native_bind_prepare has work before this fetch: the slot is still
// undecided, or an eligible column's variable is of another kind than its
// binding (an integer variable for a column bound as text, or another kind
// for one bound natively).  Only the variables up to the last eligible
// column are looked at, and none past the list's null pointer.  The stores
// are right either way (native_store renders a native value for any kind);
// binding again only keeps each column on its cheaper path.
inline bool native_kinds_changed(const cursor_slot& s, int slot, unsigned char* const* outputs) {
  if (s.native_state == native_undecided) return true;
  const native_span span = native_spans[slot];
  for (size_t i = 0; i < span.end; ++i) {
    const unsigned char* output = outputs[i];
    if (output == nullptr) return false;
    if (i < span.first) continue;
    const native_column& n = s.native_columns[i];
    if (n.eligible && (output[0] == hostvar::integer) != bool(n.native)) return true;
  }
  return false;
}

// A column that cannot be bound as text again and goes to another kind of
// variable: its value as the driver's text, through text_to_hostvar, whose
// result it returns.
bool native_store_text(const native_column& n, SQLLEN indicator, unsigned char* output);

// Stores natively bound column n (indicator as the driver left it) into
// output: what the text path stores for the text of its value, 0 for NULL.
// Returns what the text path returns.
inline bool native_store(const native_column& n, SQLLEN indicator, unsigned char* output) {
  if (output[0] != hostvar::integer) return native_store_text(n, indicator, output);
  hostvar::write32(output + hostvar::value_at,
                   static_cast<uint32_t>(indicator == SQL_NULL_DATA ? static_cast<SQLINTEGER>(0) : n.value));
  return false;
}

// The connection's driver is no longer known: a connection starts or ends.
void native_bind_forget_driver();
