// The command trace's sink, clocks and environment on Windows.
#include <windows.h>

#include <cstring>

#include "command/trace_platform.h"

namespace {
HANDLE sink = INVALID_HANDLE_VALUE;
bool sink_owned;
}  // namespace

bool trace_sink_open(const char* destination) {
  if (std::strcmp(destination, "stderr") == 0) {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    sink = h;
    sink_owned = false;
    return true;
  }
  // A named pipe with no server, or none free, fails here at once.
  HANDLE h = CreateFileA(destination, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // A pipe whose reader stops must not hold the calls: its writes do not
  // wait, and a pipe that cannot be switched so is no trace.
  if (GetFileType(h) == FILE_TYPE_PIPE) {
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(h, &mode, nullptr, nullptr)) {
      CloseHandle(h);
      return false;
    }
  }
  sink = h;
  sink_owned = true;
  return true;
}

void trace_sink_close() {
  if (sink_owned && sink != INVALID_HANDLE_VALUE) CloseHandle(sink);
  sink = INVALID_HANDLE_VALUE;
  sink_owned = false;
}

// Returns the number of bytes written; a failure changes nothing else, and
// the thread's last error is left as it was.
size_t trace_sink_write(const char* text, size_t n) {
  DWORD done = 0;
  DWORD error = GetLastError();
  if (!WriteFile(sink, text, static_cast<DWORD>(n), &done, nullptr)) done = 0;
  SetLastError(error);
  return done;
}

uint64_t trace_unix_microseconds() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  uint64_t hundreds = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;  // since 1601
  return hundreds / 10 - uint64_t(11644473600) * 1000000;
}

uint64_t trace_monotonic_microseconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return uint64_t(count.QuadPart) / uint64_t(frequency.QuadPart) * 1000000 +
         uint64_t(count.QuadPart) % uint64_t(frequency.QuadPart) * 1000000 / uint64_t(frequency.QuadPart);
}

const char* trace_destination(char* buffer, size_t capacity) {
  DWORD n = GetEnvironmentVariableA("ZOLTSQL_TRACE", buffer, static_cast<DWORD>(capacity));
  return (n == 0 || n >= capacity) ? nullptr : buffer;
}
