// Native binds: a result column that a FETCH stores into an integer variable
// is bound as SQL_C_SLONG instead of text where the value stored comes out
// byte for byte as the text path would store it (datasource/native_bind.cpp
// says where that holds).  The slot's columns start bound as text
// (cursor_open); before each fetch, native_bind_prepare binds each eligible
// column again, natively or as text, when the kind of variable it goes to
// has changed since the last fetch.
#pragma once

#include "datasource/odbc_headers.h"

#include <cstddef>
#include <cstdint>

#include "hostvar/fields.h"

struct cursor_slot;

// What the slot keeps per column, in the column storage block.  value is
// the target of a native bind.
struct native_column {
  SQLINTEGER value;
  SQLSMALLINT sql_type;    // as SQLDescribeCol reported it
  unsigned char eligible;  // may be bound natively (decided at the first fetch)
  unsigned char native;    // bound as SQL_C_SLONG now
};

// The slot's native state: not yet decided (the first FETCH decides), no
// column eligible, or some.
enum : unsigned char { native_undecided = 0, native_none = 1, native_some = 2 };

// Binds the columns of slot s again where the output kinds ask for another
// binding than the one in place (outputs as cursor_fetch receives them).
// Called before the fetch call, only when s.native_state is not native_none.
// Makes no call when nothing changes.
void native_bind_prepare(cursor_slot& s, unsigned char* const* outputs);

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
