/* zoltsql: an SQL interface to ODBC data sources for the runtime of a host
 * programming language.
 *
 * The host passes its own variables as pointers to byte layouts that it owns.
 * The first byte of each variable, the type byte, selects its kind:
 *
 *   0x00..0x7F  small character variable: [first][end][capacity][chars...]
 *               (the type byte is the first position; 0 means no value)
 *   0x80..0x9F  numeric variable: [0x80 + width][width characters]
 *   0xE0, 0xE1  literal: [type][length][chars...]           (read only)
 *   0xF0        large character variable:
 *               [0xF0][first:u16][end:u16][capacity:u16][chars...]
 *   0xF8..0xFB  float variable: [0xF8 | L>>3][(L&7)<<5 | R][double]
 *   0xFC        integer variable: [0xFC][reserved][int32]
 *
 * Multi-byte fields are little-endian and unaligned.  Variable lists are
 * arrays of pointers ended by a null pointer.
 *
 * The library keeps one connection and up to 50 named cursors, shared by
 * every thread of the process.  Threads may call zoltsqlx, zoltsqlm and
 * zoltsqlc at the same time: one lock makes the calls run one after
 * another, so each waits for the call in progress to end (a statement
 * included).  zoltsqli takes no part in that lock: another thread calls it
 * to cancel the statement a zoltsqlx is executing.  The text of zoltsqlm
 * and the pending failure belong to whichever thread called last.  A child
 * process forked while another thread was inside a call may call the
 * library, but must not use the parent's connection.
 */
#ifndef ZOLTSQL_H
#define ZOLTSQL_H

/* The library's version. */
#define ZOLTSQL_VERSION_MAJOR 0
#define ZOLTSQL_VERSION_MINOR 2
#define ZOLTSQL_VERSION_PATCH 0
#define ZOLTSQL_VERSION "0.2.0"

#if defined(_WIN32) && !defined(_WIN64)
#define ZOLTSQL_CALL __stdcall
#else
#define ZOLTSQL_CALL
#endif

#if defined(ZOLTSQL_BUILDING)
#if defined(_WIN32)
#define ZOLTSQL_API
#else
#define ZOLTSQL_API __attribute__((visibility("default")))
#endif
#else
#define ZOLTSQL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Type bytes and type-byte ranges of the host variable kinds. */
#define ZOLTSQL_SMALL_CHAR_MAX 0x7F /* 0x00..0x7F: the first position */
#define ZOLTSQL_NUMERIC 0x80        /* 0x80 + width (0..31) */
#define ZOLTSQL_NUMERIC_MAX 0x9F
#define ZOLTSQL_LITERAL 0xE0
#define ZOLTSQL_LITERAL_ALT 0xE1
#define ZOLTSQL_LARGE_CHAR 0xF0
#define ZOLTSQL_FLOAT 0xF8 /* 0xF8 + bits 4..3 of the integer width */
#define ZOLTSQL_FLOAT_MAX 0xFB
#define ZOLTSQL_INTEGER 0xFC

/* Result codes of zoltsqlx beyond the ODBC return codes it passes on. */
#define ZOLTSQL_SUCCESS 0
#define ZOLTSQL_SUCCESS_WITH_INFO 1
#define ZOLTSQL_NO_DATA 100
#define ZOLTSQL_ERROR (-1)
#define ZOLTSQL_INVALID_HANDLE (-2)
#define ZOLTSQL_CURSORS_FULL (-3)
/* zoltsqli: the driver is still delivering the cancel (ODBC's
 * SQL_STILL_EXECUTING). */
#define ZOLTSQL_STILL_EXECUTING 2

/* Runs one command.  command: a host variable holding the command text (null
 * reads as empty).  inputs: never null, ended by a null pointer; entry k
 * supplies marker :k.  outputs: read by FETCH, which stores the row's
 * columns in order (or their names, types or indicators), and by UPDATE,
 * DELETE, INSERT and MERGE, which store their row count into the first.  Returns the ODBC return code of the operation that ran
 * the command, -1 for a failure detected by the library (message pending),
 * -3 when the cursor table is full. */
ZOLTSQL_API int ZOLTSQL_CALL zoltsqlx(unsigned char* command, unsigned char** inputs, unsigned char** outputs);

/* Returns the text of the last failure, each failure once; an empty text when
 * there is nothing to report, never null.  The argument is not read.  The text
 * stays valid until the next call into the library. */
ZOLTSQL_API const char* ZOLTSQL_CALL zoltsqlm(int unused);

/* Closes the connection if one is open. */
ZOLTSQL_API void zoltsqlc(void);

/* Cancels the statement that another thread's zoltsqlx is executing: the
 * SELECT that opens a cursor or a statement run directly, while the data
 * source runs it.  Takes no lock that zoltsqlx holds, and sends the cancel
 * from a thread of the library's own, waiting for it at most 50 ms: it
 * returns at once, also when the server does not answer.  The interrupted
 * zoltsqlx then returns what the driver reports (usually -1, its text from
 * zoltsqlm) and the connection stays usable.  Returns 0 when a cancel was
 * sent, 100 when no statement was executing (nothing done: not during FETCH,
 * nor between calls), ZOLTSQL_STILL_EXECUTING while the driver is still
 * delivering a cancel (then none is added), or the ODBC result of SQLCancel.
 * Records no failure for zoltsqlm.  Call it from a thread, not from a signal
 * handler. */
ZOLTSQL_API int ZOLTSQL_CALL zoltsqli(void);

#ifdef __cplusplus
}
#endif

#endif
